// Pictures of the side panel's pages for looking at, not a test: run under
// a display server with --gtest_also_run_disabled_tests; they land in
// $ORVANE_SHOTS (or /tmp).
#include "Library/Library.h"
#include "Player/PlayerModel.h"
#include "PlayerScreen/ChaptersPanel.h"
#include "PlayerScreen/CommentsPanel.h"
#include "PlayerScreen/NotesPanel.h"
#include "PlayerScreen/TranscriptPanel.h"
#include "ScreenFixture.h"
#include "Shell/ViewEnvironment.h"
#include "TaskOutcome.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLineEdit>

namespace orvane::testing {
namespace {

// Fills a model with sample content, builds the side panel's pages one at a time as windows of
// their own, and saves a picture of each. The chapters, transcript and notes pages share one
// opened video with a transcript file and two bookmarks, while the comments page is fed by the
// fake engine's answer. Content is put in place before the video is opened, and each page is
// deleted before the next is built.
class PanelScreenshots : public ScreenFixture {
protected:
    void shoot(QWidget& panel, const char* name) {
        panel.resize(360, 560);
        panel.show();
        // The wait stands between showing and grabbing, so that the page has had time to lay
        // itself out and load.
        settle(300);
        const QString folder = qEnvironmentVariable("ORVANE_SHOTS", QStringLiteral("/tmp"));
        panel.grab().save(folder + QLatin1Char('/') + QLatin1String(name));
    }
};

TEST_F(PanelScreenshots, DISABLED_Pages) {
    // The desktop's theme, as a session would have it.
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    VideoMeta meta = video(QStringLiteral("shot0000009"), 1800);
    meta.chapters = {{0, 95, QStringLiteral("Intro")},
                     {95, 430,
                      QStringLiteral("Laying out the sills and the first posts of the "
                                     "frame, with a long title that wraps")},
                     {430, 900, QStringLiteral("Raising")},
                     {900, 1800, QStringLiteral("Roof")}};
    std::vector<TranscriptLine> lines;
    for (int i = 0; i < 40; ++i)
        lines.push_back({i, i * 12.0,
                         QStringLiteral("We lift the rafter on three, and then we check that "
                                        "the joint sits flush, paragraph ") +
                             QString::number(i)});
    // The transcript is stored under the video's id in the library's folder, and has to be there
    // before the video is opened.
    QDir().mkpath(library->folder() + QStringLiteral("/transcripts"));
    QFile file(library->folder() + QStringLiteral("/transcripts/shot0000009.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json::serializeBytes(json::encode(lines)));
    // Closed before the video opens, so that the whole text has reached the disk.
    file.close();
    open(meta);
    // One bookmark falls in the second chapter and one in "Raising"; the player then goes back to
    // 250 s, inside the second chapter, for the pictures.
    fake->tick(200);
    model->addBookmark();
    fake->tick(610);
    model->addBookmark();
    fake->tick(250);
    settle();

    auto* chapters = new ChaptersPanel(*env);
    shoot(*chapters, "panel-chapters.png");
    delete chapters;
    auto* transcript = new TranscriptPanel(*env);
    shoot(*transcript, "panel-transcript.png");
    // As plain text this occurs in paragraphs 1 and 10 to 19, eleven of the forty lines.
    transcript->findChild<QLineEdit*>(QStringLiteral("transcriptSearch"))
        ->setText(QStringLiteral("paragraph 1"));
    shoot(*transcript, "panel-transcript-search.png");
    delete transcript;
    auto* notes = new NotesPanel(*env);
    shoot(*notes, "panel-notes.png");
    delete notes;
    // The same page again without bookmarks, built anew to show its empty view.
    for (const Bookmark& b : model->bookmarks())
        model->deleteBookmark(b);
    notes = new NotesPanel(*env);
    shoot(*notes, "panel-notes-empty.png");
    delete notes;
}

TEST_F(PanelScreenshots, DISABLED_Comments) {
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    // The clock counts from its reference date; the offset brings it to the scale of the comments'
    // timestamps, so that the ages below come out as a day, three hours and 400 days.
    const double now = clock.now().secondsSinceReferenceDate() + Date::referenceDateOffset;
    json::Value list = json::Value::array();
    // The video lasts 1800 s, so 4:05 lies inside it and 1:02:03, which is 3723 s, past its end.
    list.push_back({{"id", "a"},
                    {"author", "Timber Framing Co."},
                    {"text", "Thanks for watching! The joinery starts at 4:05, and the raising "
                             "at 1:02:03. Plans: https://example.com/plans"},
                    {"is_pinned", true},
                    {"author_is_uploader", true},
                    {"like_count", 1234},
                    {"timestamp", now - 86400}});
    // Markup, a line break and a mail address in one text, to see how the page draws each.
    list.push_back({{"id", "b"},
                    {"author", "oak_and_pegs"},
                    {"text", "The <b>draw-bore</b> trick at 12:40 is brilliant.\nWrite to "
                             "me@example.org for the jig drawings."},
                    {"like_count", 87},
                    {"timestamp", now - 3 * 3600}});
    // Neither likes nor a timestamp, to see the header with those parts left out.
    list.push_back({{"id", "c"}, {"author", "no date, no likes"}, {"text", "First!"}});
    list.push_back({{"id", "d"},
                    {"author", "Long-winded viewer"},
                    {"text", "A long comment that wraps over several lines of the narrow side "
                             "panel so that we can see how the text flows under the header, "
                             "with a time of 59:00 past the end."},
                    {"like_count", 2500000},
                    {"timestamp", now - 400 * 86400}});
    answer("comments", json::Value{{"result", {{"comments", list}}}});
    open(video(QStringLiteral("wKq3Hn0Ra7E"), 1800));
    auto* comments = new CommentsPanel(*env);
    // The comments arrive some time after the page is built; a picture taken earlier would show it
    // still loading.
    ASSERT_TRUE(waitUntil([&] { return model->commentsState() == TranscriptState::ready; }));
    shoot(*comments, "panel-comments.png");
    delete comments;

    open(video(QStringLiteral("vimeo.76979871"), 60));
    comments = new CommentsPanel(*env);
    shoot(*comments, "panel-comments-none.png");
    delete comments;
}

} // namespace
} // namespace orvane::testing
