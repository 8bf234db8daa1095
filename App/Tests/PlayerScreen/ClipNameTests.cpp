// A chapter title or a note written to mislead reaches the save panel only
// as a clean file name: the panels' clip commands go through the real model
// and download manager, and the save panel is a recorder.
#include "Downloads/Downloads.h"
#include "FixtureModelSetup.h"
#include "Library/Library.h"
#include "Player/PlayerModel.h"
#include "PlayerScreen/BookmarkRow.h"
#include "PlayerScreen/ChaptersPanel.h"
#include "PlayerScreen/NotesPanel.h"
#include "ScreenFixture.h"
#include "Shell/ViewEnvironment.h"

#include <QAction>
#include <QLayout>
#include <QMenu>

namespace orvane::testing {
namespace {

// Separators, a NUL, escape sequences, C1 and Unicode line breaks, leading
// dots, then a CJK run long enough to meet the length caps.
QString hostile(const char* tail) {
    QString text = QStringLiteral("..");
    text += QChar(0);
    text += QStringLiteral("./..\\etc/passwd:x*?|\"<>");
    text += QChar(0x1B);
    text += QStringLiteral("[31m");
    text += QChar(0x7F);
    text += QChar(0x85);
    text += QChar(0x9B);
    text += QChar(0x2028);
    text += QString::fromLatin1(tail);
    for (int i = 0; i < 120; ++i)
        text += QChar(0x6F22); // 漢
    return text;
}

int utf8Length(const QString& text) {
    return static_cast<int>(text.toUtf8().size());
}

class ClipNameTest : public ScreenFixture {
protected:
    ClipNameTest() {
        downloads = std::make_unique<Downloads>(
            *library, clock,
            [](QString, Downloads::Quality, std::optional<double>,
               std::optional<QString>) -> QCoro::Task<QString> { co_return QString(); });
        // The fixture's model again, now with the download manager and a
        // save panel that records what it is asked and cancels.
        env.reset();
        model.reset();
        auto player = std::make_unique<FakePlayer>();
        fake = player.get();
        PlayerModelSetup setup = fixtureModelSetup(clock, *defaults, *engine, *dash, *hls);
        setup.downloads = downloads.get();
        setup.chooseClipPath = [this](const ClipSaveRequest& request) -> std::optional<QString> {
            asked.push_back(request.suggestedName);
            return std::nullopt;
        };
        model = std::make_unique<PlayerModel>(*library, std::move(player), std::move(setup));
        env = std::make_unique<ViewEnvironment>(*model, *library, clock, *defaults);
    }
    ~ClipNameTest() override {
        window.reset();
        settle(0);
        model.reset();
        settle(0);
    }
    void openHostileVideo() {
        VideoMeta meta = video(QStringLiteral("hostile0001"), 600);
        meta.title = hostile(" title ");
        meta.chapters = {{0, 100, QStringLiteral("Intro")}, {100, 600, hostile(" chapter ")}};
        open(meta);
    }
    // What a clean name is: nothing that changes the folder, no control
    // character, not hidden, within the byte cap, with the clip's ending.
    static void expectClean(const QString& name, const char* label, const char* ending) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(name.contains(QLatin1Char('/')));
        EXPECT_FALSE(name.contains(QLatin1Char('\\')));
        for (const QChar c : name)
            EXPECT_FALSE(c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
                << "control character " << int(c.unicode());
        EXPECT_TRUE(name.isValidUtf16());
        EXPECT_FALSE(name.startsWith(QLatin1Char('.')));
        EXPECT_LE(utf8Length(name), DownloadNames::maxNameBytes);
        EXPECT_TRUE(name.endsWith(QString::fromUtf8(ending)));
        const QString labelStart = QString::fromUtf8(label);
        EXPECT_TRUE(name.contains(QStringLiteral(" \u2014 ") + labelStart)) << "label cleaned";
    }

    std::unique_ptr<Downloads> downloads;
    std::vector<QString> asked;
};

TEST_F(ClipNameTest, HostileChapterTitleAndNoteGiveACleanSuggestedName) {
    openHostileVideo();

    auto* chapters = new ChaptersPanel(*env);
    host(*chapters, {360, 500});
    std::unique_ptr<QMenu> chapterMenu(chapters->contextMenu(1, nullptr));
    chapterMenu->findChild<QAction*>(QStringLiteral("saveChapter"))->trigger();
    ASSERT_EQ(asked.size(), 1u);
    expectClean(asked[0], "etc passwd x", " (1.40).mp4");
    // The title gives way first: the label keeps all of its 60 characters.
    EXPECT_TRUE(asked[0].contains(QStringLiteral(" chapter ") + QString(24, QChar(0x6F22)) +
                                  QStringLiteral(" (1.40).mp4")));
    delete chapters;

    fake->tick(200);
    model->addBookmark();
    Bookmark marked = model->bookmarks().at(0);
    marked.note = hostile(" note ");
    model->updateBookmark(marked);
    settle();
    auto* notes = new NotesPanel(*env);
    window->layout()->addWidget(notes);
    settle();
    ASSERT_EQ(notes->rows().size(), 1u);
    std::unique_ptr<QMenu> noteMenu(notes->rows()[0]->contextMenu(nullptr));
    noteMenu->findChild<QAction*>(QStringLiteral("saveClip"))->trigger();
    ASSERT_EQ(asked.size(), 2u);
    expectClean(asked[1], "etc passwd x", " (3.20).mp4");
    EXPECT_TRUE(asked[1].contains(QStringLiteral(" note ") + QString(27, QChar(0x6F22)) +
                                  QStringLiteral(" (3.20).mp4")));
}

} // namespace
} // namespace orvane::testing
