// The Info tab: the facts line, the description's links, the engine line
// and the follow button following the library.
#include "Library/Library.h"
#include "Player/PlayerModel.h"
#include "PlayerScreen/FollowButton.h"
#include "PlayerScreen/InfoPanel.h"
#include "ScreenFixture.h"
#include "Shell/Symbols.h"
#include "TaskOutcome.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace orvane::testing {
namespace {

class InfoPanelTest : public ScreenFixture {
protected:
    // Keeps the panel for label and find. A test may open a video before or after this call, as
    // the panel follows the model.
    InfoPanel& makePanel() {
        panel = new InfoPanel(*env, *engine);
        host(*panel, {340, 700});
        return *panel;
    }
    // A missing label gives "<absent>" instead of a crash, which also tells it apart from a label
    // that is there but empty.
    QString label(const QString& name) const {
        const auto* found = find<QLabel>(*panel, name);
        return found ? found->text() : QStringLiteral("<absent>");
    }

    InfoPanel* panel = nullptr;
};

// Chapters of 100 seconds laid end to end: a count of 2 gives Part 1 from 0 to 100 and Part 2 from
// 100 to 200, and 0 gives an empty list.
std::vector<Chapter> chapters(int count) {
    std::vector<Chapter> list;
    for (int i = 0; i < count; ++i)
        list.push_back(Chapter{static_cast<double>(i * 100), static_cast<double>(i * 100 + 100),
                               QStringLiteral("Part ") + QString::number(i + 1)});
    return list;
}

TEST(InfoFacts, LengthChaptersAndSegmentsOrSite) {
    struct Case {
        const char* id;
        double duration;
        int chapterCount;
        std::size_t segments;
        const char* expected;
    };
    // Lengths show hours and minutes only: 3725 seconds is 1h 2m with 5 seconds dropped, while 45
    // seconds still reads 1m. An id with a site before the dot ends in the site's name, even when
    // segments are passed, as with the 5 for Vimeo. Only an exact count of 1 takes the singular.
    const std::vector<Case> cases{
        {"aaaaaaaaaaa", 45, 0, 3, "1m · 0 chapters · 3 SponsorBlock segments"},
        {"aaaaaaaaaaa", 600, 1, 0, "10m · 1 chapter · 0 SponsorBlock segments"},
        {"aaaaaaaaaaa", 600, 2, 1, "10m · 2 chapters · 1 SponsorBlock segment"},
        {"vimeo.123", 3725, 2, 5, "1h 2m · 2 chapters · Vimeo"},
        {"tedtalk.9", 60, 0, 0, "1m · 0 chapters · TED"},
        {"generic.x1", 60, 0, 0, "1m · 0 chapters · Web"},
        {"bandcamp.9", 60, 0, 0, "1m · 0 chapters · Bandcamp"},
        // No site in the key: the line ends after the chapters.
        {"..", 3725, 2, 0, "1h 2m · 2 chapters"},
    };
    for (const Case& c : cases) {
        VideoMeta meta;
        meta.id = QString::fromUtf8(c.id);
        meta.duration = c.duration;
        meta.chapters = chapters(c.chapterCount);
        EXPECT_EQ(InfoPanel::facts(meta, c.segments), QString::fromUtf8(c.expected)) << c.id;
    }
}

TEST_F(InfoPanelTest, ShowsTheVideoWithLinkedDescriptionAndTheKeyboardHelp) {
    VideoMeta meta = video(QStringLiteral("aaaaaaaaaaa"), 45);
    meta.description = QStringLiteral("<i>Not markup</i>\nMore at https://example.com/more.");
    open(meta);
    makePanel();
    EXPECT_EQ(label(QStringLiteral("infoTitle")), meta.title);
    EXPECT_EQ(label(QStringLiteral("infoChannel")), QStringLiteral("Channel"));
    EXPECT_EQ(label(QStringLiteral("infoFacts")),
              QStringLiteral("1m · 0 chapters · 0 SponsorBlock segments"));
    const QString description = label(QStringLiteral("infoDescription"));
    // The description is plain text, so its tags must arrive escaped. In the link the closing full
    // stop stays outside the anchor.
    EXPECT_TRUE(description.contains(QStringLiteral("&lt;i&gt;Not markup&lt;/i&gt;")));
    EXPECT_TRUE(description.contains(
        QStringLiteral("<a href=\"https://example.com/more\">https://example.com/more</a>.")));
    // With this off, QLabel does not open a clicked link itself but emits linkActivated, which
    // leaves the decision to the application.
    EXPECT_FALSE(find<QLabel>(*panel, QStringLiteral("infoDescription"))->openExternalLinks());
    EXPECT_EQ(label(QStringLiteral("shortcutsTitle")), QStringLiteral("Shortcuts"));
    EXPECT_EQ(label(QStringLiteral("shortcuts")).split(u'\n').size(), 4);
    EXPECT_TRUE(label(QStringLiteral("shortcuts")).contains(QStringLiteral("\\ reset speed")));
    // The modifier named as the menus and the keyboard name it.
    EXPECT_TRUE(label(QStringLiteral("shortcuts")).contains(QStringLiteral("Shift+←/→ 60s")));
    EXPECT_FALSE(label(QStringLiteral("shortcuts")).contains(QStringLiteral("⇧")));
    EXPECT_FALSE(find<QPushButton>(*panel, QStringLiteral("follow")))
        << "no channel link, no follow button";

    // Without a description the row is empty; a new video replaces the rows.
    open(video(QStringLiteral("vimeo.5"), 3725));
    settle();
    EXPECT_EQ(label(QStringLiteral("infoFacts")), QStringLiteral("1h 2m · 0 chapters · Vimeo"));
    EXPECT_FALSE(label(QStringLiteral("infoDescription")).contains(QStringLiteral("<a")));
}

TEST_F(InfoPanelTest, EngineLineFollowsTheEnginesVersion) {
    makePanel();
    EXPECT_EQ(label(QStringLiteral("engineLine")),
              QStringLiteral("Engine: bundled · yt-dlp starting…"));
    // No video has been opened, so the engine line has to work without any of the video's rows.
    EXPECT_EQ(label(QStringLiteral("infoTitle")), QStringLiteral("<absent>"));
    engine->start();
    // The version comes in some time after start, so the test waits for the line to change instead
    // of reading it once.
    EXPECT_TRUE(waitUntil([&] {
        return label(QStringLiteral("engineLine")) ==
               QStringLiteral("Engine: bundled · yt-dlp 2024.01.01");
    })) << label(QStringLiteral("engineLine")).toStdString();

    // The only candidate does not exist, so no bundled engine is found and the line names the one
    // on PATH.
    Engine::Setup nowhere;
    nowhere.candidates = {root.filePath(QStringLiteral("missing"))};
    const std::shared_ptr<Engine> none = Engine::create(nowhere);
    EXPECT_EQ(InfoPanel::engineLine(*none), QStringLiteral("Engine: yt-dlp on PATH (dev)"));
}

TEST_F(InfoPanelTest, FollowButtonFollowsTheLibrary) {
    VideoMeta meta = video(QStringLiteral("aaaaaaaaaaa"));
    meta.channel = QStringLiteral("Makers");
    meta.channelURL = QStringLiteral("https://www.youtube.com/@makers");
    open(meta);
    makePanel();
    // The pointer is kept across every click below, so the button must be updated in place. If the
    // panel rebuilt it on each library change, this would point at a deleted widget.
    auto* follow = find<QPushButton>(*panel, QStringLiteral("follow"));
    ASSERT_TRUE(follow);
    EXPECT_EQ(follow->text(), QStringLiteral("Follow"));
    EXPECT_EQ(follow->property(symbolProperty).toString(), QStringLiteral("plus"));
    EXPECT_EQ(tip(*follow),
              QStringLiteral("Show Makers's new videos under Channels in the sidebar"));

    QTest::mouseClick(follow, Qt::LeftButton);
    settle();
    EXPECT_TRUE(library->isFollowing(meta.channelURL));
    EXPECT_EQ(follow->text(), QStringLiteral("Following"));
    EXPECT_EQ(follow->property(symbolProperty).toString(), QStringLiteral("checkmark"));
    EXPECT_EQ(tip(*follow), QStringLiteral("You follow Makers. Click to stop."));

    QTest::mouseClick(follow, Qt::LeftButton);
    settle();
    EXPECT_FALSE(library->isFollowing(meta.channelURL));
    EXPECT_EQ(follow->text(), QStringLiteral("Follow"));

    // Followed elsewhere (the library's own change): the button follows.
    library->follow(*meta.channelURL, meta.channel);
    settle();
    EXPECT_EQ(follow->text(), QStringLiteral("Following"));
}

TEST_F(InfoPanelTest, NoFollowButtonWithoutAChannelName) {
    VideoMeta meta = video(QStringLiteral("aaaaaaaaaaa"));
    // The button needs both a channel name and a link. Here the link is there and the name is
    // empty; the first panel test has the name without the link.
    meta.channel.clear();
    meta.channelURL = QStringLiteral("https://www.youtube.com/@makers");
    open(meta);
    makePanel();
    EXPECT_FALSE(find<QPushButton>(*panel, QStringLiteral("follow")));
}

} // namespace
} // namespace orvane::testing
