// The Comments page: its state views, one fetch per video however often it
// is shown, the row header, and where a clicked link goes: timestamps seek
// inside the application, web and mail links reach the desktop's handler
// (recorded here), everything else goes nowhere.
#include "Player/PlayerModel.h"
#include "PlayerScreen/CommentRow.h"
#include "PlayerScreen/CommentsPanel.h"
#include "PlayerScreen/PanelViews.h"
#include "PlayerScreen/SidePanel.h"
#include "PlayerScreen/UnavailableView.h"
#include "ScreenFixture.h"
#include "Shell/ViewEnvironment.h"
#include "TaskOutcome.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

namespace orvane::testing {
namespace {

// The first two are eleven-character ids and the third has a prefix and a dot. That form is what
// tells the model the site: the tests expect requests for the first two and none for otherSite.
const QString videoA = QStringLiteral("wKq3Hn0Ra7E");
const QString videoB = QStringLiteral("Bq2Hn0Ra7EE");
const QString otherSite = QStringLiteral("vimeo.76979871");

// Receives every URL the desktop would have opened.
class RecordingOpener : public QObject {
    Q_OBJECT
public:
    // setUrlHandler calls the receiver's slot by its name, so the string "open" has to match the
    // slot below and the class needs Q_OBJECT. From here on QDesktopServices::openUrl for these
    // schemes lands in opened and starts no browser or mail program.
    RecordingOpener() {
        for (const char* scheme : schemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // The handler table belongs to the process and not to this object, so each scheme is given
    // back for the tests that run afterwards.
    ~RecordingOpener() override {
        for (const char* scheme : schemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    std::vector<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.push_back(url); }

private:
    // Whatever might be passed on, not only what may be.
    static constexpr const char* schemes[] = {"http",        "https", "mailto",    "file",
                                              "orvane-seek", "ftp",   "javascript"};
};

// A linked stretch of a comment's text as the label shows it.
struct Anchor {
    QString text;
    QString href;
    // The defaulted comparison lets whole vectors of anchors be compared with one EXPECT_EQ, which
    // checks their order and count as well.
    bool operator==(const Anchor&) const = default;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in Anchor's namespace.
// Without it a failed comparison would print raw bytes.
void PrintTo(const Anchor& anchor, std::ostream* out) {
    *out << anchor.text.toStdString() << " -> " << anchor.href.toStdString();
}

struct Shown {
    QString plain;
    std::vector<Anchor> anchors;
    // Holds one entry per text fragment, not per anchor: a seek link split into two fragments adds
    // two colours.
    std::vector<QColor> seekColours;
};

// What the label's rich text renders as: its plain text and its anchors,
// adjacent fragments of one link joined.
Shown shownText(const QLabel& label) {
    QTextDocument document;
    document.setHtml(label.text());
    Shown shown;
    shown.plain = document.toPlainText();
    // No fragment starts at -1, so the first link found can't be taken for the continuation of an
    // earlier one.
    int anchorEnd = -1;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // A fragment is a run of characters with one format, so a link whose formatting
            // changes midway arrives in several pieces.
            const QTextFragment fragment = it.fragment();
            const QString href = fragment.charFormat().anchorHref();
            if (href.isEmpty())
                continue;
            if (href.startsWith(QLatin1String("orvane-seek")))
                shown.seekColours.push_back(fragment.charFormat().foreground().color());
            // Both conditions are needed: the same target linked at two separate places must stay
            // two anchors. In "Skip to 4:05" the link starts at position 8 and is 4 long, so
            // anchorEnd becomes 12. A fragment with that href at 12 is joined, one further on
            // starts a new anchor.
            if (!shown.anchors.empty() && shown.anchors.back().href == href &&
                fragment.position() == anchorEnd)
                shown.anchors.back().text += fragment.text();
            else
                shown.anchors.push_back({fragment.text(), href});
            // Updated whether the fragment was joined or not, so a link of three or more pieces
            // still ends up as one anchor.
            anchorEnd = fragment.position() + fragment.length();
        }
    return shown;
}

json::Value commentJson(const char* id, const char* text,
                        json::Value extra = json::Value::object()) {
    json::Value comment{{"id", id}, {"text", text}, {"author", "someone"}};
    // The extras are written after the defaults, so an extra "author" would replace "someone". The
    // default empty object adds nothing, which leaves a comment without likes, date or pin.
    for (auto& [key, value] : extra.items())
        comment[key] = value;
    return comment;
}

json::Value commentsReply(std::initializer_list<json::Value> comments) {
    // Starting from an explicit array keeps an empty reply an empty list; a default-constructed
    // value would be null.
    json::Value list = json::Value::array();
    for (const json::Value& comment : comments)
        list.push_back(comment);
    return json::Value{{"result", {{"comments", list}}}};
}

// The video and its comments live in the model, and the page is a view that can be thrown away.
// The helpers therefore let a test replace the page while the model and window stay. Those that
// read the page dereference panel, so makePanel has to run before them.
class CommentsPanelTest : public ScreenFixture {
protected:
    CommentsPanel& makePanel() {
        // Deleting a widget also takes it out of its parent and layout, so the window never holds
        // two pages. References to rows of the old page are dead after this. On the first call
        // panel is null and the delete does nothing.
        delete panel;
        panel = new CommentsPanel(*env);
        if (!hosted) {
            host(*panel, {380, 600});
            hosted = true;
        } else {
            // The window already exists on later calls, so the new page only joins its layout,
            // which also makes the window its parent.
            window->layout()->addWidget(panel);
            settle();
        }
        return *panel;
    }
    void waitForComments() {
        // This waits for the state to leave loading, not for comments to arrive: none ends the
        // wait at once too. A fetch must have started before the call. A failed ASSERT returns
        // from this helper only, and the calling test goes on.
        ASSERT_TRUE(waitUntil([&] { return model->commentsState() != TranscriptState::loading; }));
        settle();
    }
    // Opens a video of the site with these comments and shows the page.
    CommentsPanel& showComments(std::initializer_list<json::Value> comments,
                                double duration = 600) {
        // The reply is set up before the page exists, because showing the page is what starts the
        // fetch. The duration matters to tests that seek, since the model limits a seek to the
        // video's length.
        answer("comments", commentsReply(comments));
        open(video(videoA, duration));
        makePanel();
        waitForComments();
        return *panel;
    }
    QWidget* current() const {
        // A view counts only when it exists and is visible, so one that is kept but hidden is
        // passed over. With none on screen the result is null, which currentName turns into an
        // empty string.
        for (const char* name : {"commentsLoading", "commentsUnavailable", "commentsList"})
            if (QWidget* view = find(*panel, QString::fromLatin1(name)); view && view->isVisible())
                return view;
        return nullptr;
    }
    QString currentName() const { return current() ? current()->objectName() : QString(); }
    // An index past the end throws instead of reading stray memory. The reference lasts until the
    // page is remade or another video's comments replace the rows.
    CommentRow& row(std::size_t at) const { return *panel->rows().at(at); }
    std::vector<double> seeks() const {
        std::vector<double> seconds;
        for (const FakePlayer::Seek& seek : fake->seeks)
            seconds.push_back(seek.seconds);
        return seconds;
    }

    CommentsPanel* panel = nullptr;
    bool hosted = false;
    RecordingOpener opener;
};

TEST_F(CommentsPanelTest, StateViewsFollowTheLoad) {
    // Nothing loaded: nothing to fetch, the page waits.
    makePanel();
    EXPECT_EQ(currentName(), QStringLiteral("commentsLoading"));
    EXPECT_EQ(find<QLabel>(*panel, QStringLiteral("commentsLoadingLabel"))->text(),
              QStringLiteral("Loading comments…"));

    // Another site's video: no comments at once, and no request.
    open(video(otherSite));
    // The state is checked straight after this without waitForComments: for such a video the
    // unavailable view has to be there from the start, with no loading phase.
    makePanel();
    EXPECT_EQ(currentName(), QStringLiteral("commentsUnavailable"));
    const auto* unavailable = find<UnavailableView>(*panel, QStringLiteral("commentsUnavailable"));
    EXPECT_EQ(unavailable->title(), QStringLiteral("No comments"));
    EXPECT_EQ(unavailable->description(),
              QStringLiteral("Comments are off for this video, or couldn't be loaded."));
    EXPECT_TRUE(sent("comments").empty());

    // A failed fetch and an empty list look alike. The failure comes late
    // enough for the page to be seen loading first, however busy the machine.
    answer("comments", json::Value{{"delay", 2.0}, {"error", "ERROR: comments are turned off"}});
    open(video(videoA));
    makePanel();
    EXPECT_EQ(currentName(), QStringLiteral("commentsLoading"));
    waitForComments();
    EXPECT_EQ(currentName(), QStringLiteral("commentsUnavailable"));

    // An empty list gets a video of its own, so what is shown comes from this reply and not from
    // the failure of videoA.
    answer("comments", commentsReply({}));
    open(video(videoB));
    makePanel();
    waitForComments();
    EXPECT_EQ(currentName(), QStringLiteral("commentsUnavailable"));
    EXPECT_TRUE(panel->rows().empty());
}

TEST_F(CommentsPanelTest, OneFetchPerVideoAcrossShowingsAndAFreshOneForTheNextVideo) {
    showComments({commentJson("c1", "first"), commentJson("c2", "second")});
    EXPECT_EQ(currentName(), QStringLiteral("commentsList"));
    ASSERT_EQ(panel->rows().size(), 2u);
    EXPECT_EQ(row(0).comment().id, QStringLiteral("c1"));
    EXPECT_EQ(row(1).text().text(), QStringLiteral("second"));

    // The page is made anew at every showing of the tab.
    for (int showing = 0; showing < 3; ++showing) {
        // No wait follows, so the new page has to build its list at once from what the model
        // already holds. A page that fetched for itself would show the loading view here.
        makePanel();
        EXPECT_EQ(currentName(), QStringLiteral("commentsList"));
        EXPECT_EQ(panel->rows().size(), 2u);
    }
    // The longer pause gives a needless second request time to go out before the requests are
    // counted.
    settle(100);
    EXPECT_EQ(sent("comments").size(), 1u);

    // Another video while the page is on screen: its own comments, in
    // place of the old rows, without waiting for the tab to be shown again.
    answer("comments", commentsReply({commentJson("d1", "other video")}));
    open(video(videoB));
    waitForComments();
    ASSERT_EQ(sent("comments").size(), 2u);
    // Index 1 is the second request overall. Its address has to name the new video, which shows
    // that the fetch was not a repeat for the old one.
    EXPECT_NE(sent("comments")[1]["url"].get<std::string>().find(videoB.toStdString()),
              std::string::npos);
    // The count goes from two rows to one: the old rows are replaced, not added to.
    ASSERT_EQ(panel->rows().size(), 1u);
    EXPECT_EQ(row(0).comment().id, QStringLiteral("d1"));
}

// Here the side panel makes the pages, so the fixture's own panel stays null and row() or
// current() must not be used.
TEST_F(CommentsPanelTest, TheSidePanelsTabShowsThePageAndFetchesOnce) {
    PanelViews::install(*env);
    answer("comments", commentsReply({commentJson("c1", "first")}));
    open(video(videoA));
    auto* side = new SidePanel(*env, *engine);
    host(*side, {380, 600});
    for (int showing = 0; showing < 3; ++showing) {
        SCOPED_TRACE(showing);
        model->setPanel(PlayerPanel::comments);
        settle();
        waitForComments();
        // Pages of earlier showings may still await their deletion, hidden.
        CommentsPanel* page = nullptr;
        // Several pages can carry this name at once, so the visible one is picked. The cast gives
        // null when the widget is of another type, and the ASSERT below catches that.
        for (QWidget* made : side->findChildren<QWidget*>(QStringLiteral("commentsPanel")))
            if (made->isVisible())
                page = dynamic_cast<CommentsPanel*>(made);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->rows().size(), 1u);
        // Leaving the tab makes the next round a real new showing; without it setPanel would ask
        // for the panel that is already selected.
        model->setPanel(PlayerPanel::info);
        settle();
    }
    EXPECT_EQ(sent("comments").size(), 1u);
}

// The Comments tab stays selected while the side panel is hidden (a narrow
// window, full screen): new videos start no fetch until the page is seen.
TEST_F(CommentsPanelTest, AHiddenPageFetchesNothingUntilItComesOnScreen) {
    PanelViews::install(*env);
    answer("comments", commentsReply({commentJson("c1", "first")}));
    open(video(videoA));
    auto* side = new SidePanel(*env, *engine);
    host(*side, {380, 600});
    model->setPanel(PlayerPanel::comments);
    settle();
    waitForComments();
    ASSERT_EQ(sent("comments").size(), 1u);

    side->hide();
    settle();
    // Two videos pass while the page is hidden. The first of them must never be asked for, not
    // even later when the page returns.
    for (const QString& id : {videoB, QStringLiteral("Cq2Hn0Ra7EE")}) {
        open(video(id));
        settle(100);
    }
    EXPECT_EQ(sent("comments").size(), 1u) << "nobody sees the page";
    // Opening a new video drops the comments of the one before: the state is none, not still
    // loaded with those of videoA.
    EXPECT_EQ(model->commentsState(), TranscriptState::none);

    side->show();
    // The state is still none before the page reacts, and waitForComments would take that as
    // finished. Settling first lets the fetch start.
    settle();
    waitForComments();
    ASSERT_EQ(sent("comments").size(), 2u) << "one fetch, for the video shown now";
    EXPECT_NE(sent("comments")[1]["url"].get<std::string>().find("Cq2Hn0Ra7EE"), std::string::npos);
}

TEST_F(CommentsPanelTest, HeaderShowsPinAuthorAgeAndLikesByTheRules) {
    // The ages are counted back from the fixture's clock, so the expected texts don't depend on
    // when the test runs. The offset turns seconds since the reference date into the epoch seconds
    // of "timestamp"; 86400 is one day and 3600 one hour.
    const double now = clock.now().secondsSinceReferenceDate() + Date::referenceDateOffset;
    showComments({
        commentJson("pinned", "from the creator",
                    {{"is_pinned", true},
                     {"author_is_uploader", true},
                     {"like_count", 1234},
                     {"timestamp", now - 86400}}),
        commentJson("plain", "no likes, no date", {{"like_count", 0}}),
        commentJson("one", "one like", {{"like_count", 1}, {"timestamp", now - 2 * 3600}}),
        commentJson("many", "lots", {{"like_count", 2500000}, {"timestamp", now - 3 * 86400}}),
    });
    ASSERT_EQ(panel->rows().size(), 4u);
    const QColor accent = panel->palette().color(QPalette::Highlight);
    struct Case {
        std::size_t row;
        bool pin;
        bool accentAuthor;
        const char* age;   // none: no age text
        const char* likes; // none: no like label
    };
    // 1234 likes are shortened to 1.2K and 2500000 to 2.5M, while 1 stays as it is. Zero likes and
    // a missing timestamp leave the label out altogether instead of showing "0" or an empty age.
    const Case cases[] = {
        {0, true, true, "yesterday", "1.2K"},
        {1, false, false, nullptr, nullptr},
        {2, false, false, "2 hours ago", "1"},
        {3, false, false, "3 days ago", "2.5M"},
    };
    for (const Case& c : cases) {
        const CommentRow& r = row(c.row);
        SCOPED_TRACE(r.comment().id.toStdString());
        EXPECT_EQ(r.findChild<QLabel*>(QStringLiteral("commentPin")) != nullptr, c.pin);
        const auto* author = r.findChild<QLabel*>(QStringLiteral("commentAuthor"));
        EXPECT_EQ(author->text(), QStringLiteral("someone"));
        // Comparing the match with the flag tests both directions: the uploader's name must have
        // the accent colour and the other names must not.
        EXPECT_EQ(author->palette().color(QPalette::WindowText) == accent, c.accentAuthor);
        EXPECT_EQ(author->font().weight(), QFont::DemiBold);
        const auto* age = r.findChild<QLabel*>(QStringLiteral("commentAge"));
        // Stops the test when the label is there but not expected, or the reverse. The if below
        // then only skips rows that rightly have no age.
        ASSERT_EQ(age != nullptr, c.age != nullptr);
        if (age) {
            EXPECT_EQ(age->text(), QString::fromUtf8(c.age));
        }
        const auto* likes = r.findChild<QWidget*>(QStringLiteral("commentLikes"));
        ASSERT_EQ(likes != nullptr, c.likes != nullptr);
        if (likes) {
            EXPECT_EQ(likes->findChild<QLabel*>(QStringLiteral("commentLikeCount"))->text(),
                      QString::fromUtf8(c.likes));
        }
    }
}

TEST_F(CommentsPanelTest, TimestampsSeekInsideAndOpenNothing) {
    showComments({commentJson("t", "Skip to 4:05 and 1:02:03, or 2:00:00 past the end")}, 4000);
    QLabel& text = row(0).text();
    const Shown shown = shownText(text);
    EXPECT_EQ(shown.plain, QStringLiteral("Skip to 4:05 and 1:02:03, or 2:00:00 past the end"));
    // The targets are whole seconds: 4:05 is 4 * 60 + 5 = 245, 1:02:03 is 3600 + 120 + 3 = 3723
    // and 2:00:00 is 7200. The last is linked although the video ends at 4000; the limit is
    // applied when seeking, not when linking.
    const std::vector<Anchor> expected{
        {QStringLiteral("4:05"), QStringLiteral("orvane-seek://245")},
        {QStringLiteral("1:02:03"), QStringLiteral("orvane-seek://3723")},
        {QStringLiteral("2:00:00"), QStringLiteral("orvane-seek://7200")}};
    EXPECT_EQ(shown.anchors, expected);
    for (const QColor& colour : shown.seekColours)
        EXPECT_EQ(colour, panel->palette().color(QPalette::Highlight));

    // Emitting the label's own signal takes the same path as a click, without having to find the
    // link's pixels.
    for (const Anchor& anchor : shown.anchors)
        emit text.linkActivated(anchor.href);
    settle();
    ASSERT_EQ(seeks().size(), 3u);
    EXPECT_DOUBLE_EQ(seeks()[0], 245);
    EXPECT_DOUBLE_EQ(seeks()[1], 3723);
    EXPECT_LE(seeks()[2], 4000) << "the model keeps the seek inside the video";
    // The opener also listens for orvane-seek, so a timestamp handed on to the desktop would show
    // up here.
    EXPECT_TRUE(opener.opened.empty());
}

TEST_F(CommentsPanelTest, KeyboardActivatesALinkOfTheSelectableText) {
    showComments({commentJson("k", "jump to 1:05 please")});
    QLabel& text = row(0).text();
    EXPECT_TRUE(text.textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    // With openExternalLinks on, QLabel opens links by itself and doesn't emit linkActivated, so
    // the page could neither seek nor check the scheme.
    EXPECT_FALSE(text.openExternalLinks());
    // Key focus needs an active window, so the window is activated before the label gets the
    // focus.
    window->activateWindow();
    text.setFocus(Qt::TabFocusReason);
    settle();
    // Tab moves onto the label's first link, Return follows it.
    QTest::keyClick(&text, Qt::Key_Tab);
    QTest::keyClick(&text, Qt::Key_Return);
    settle();
    ASSERT_EQ(seeks().size(), 1u);
    EXPECT_DOUBLE_EQ(seeks()[0], 65);
}

TEST_F(CommentsPanelTest, TimeLikeTextsThatAreNoTimestamps) {
    // In turn: three digits of seconds, four parts, one digit of seconds, three digits of minutes.
    // No part may be linked either, such as 12:34 inside 12:345 or 23:45 inside 123:45.
    showComments({commentJson("n", "at 12:345 and at 10:00:00:00 and 1:2 and 123:45")});
    EXPECT_TRUE(shownText(row(0).text()).anchors.empty());
}

TEST_F(CommentsPanelTest, WebLinksOpenOnlyForTheirAllowedSchemes) {
    showComments(
        {commentJson("w", "<b>read</b> https://example.com/a?b=1&c=2 or write to me@example.org\n"
                          "and https://example.com/watch?t=4:05 again")});
    QLabel& text = row(0).text();
    const Shown shown = shownText(text);
    EXPECT_EQ(shown.plain, QStringLiteral("<b>read</b> https://example.com/a?b=1&c=2 or write to "
                                          "me@example.org\nand https://example.com/watch?t=4:05 "
                                          "again"))
        << "the comment's markup shows as written";
    // The mail address gains a mailto: scheme it doesn't show. The second web link loses its last
    // four characters to the timestamp on screen, yet its target stays the full address. The &
    // comes through as one plain character.
    const std::vector<Anchor> expected{
        {QStringLiteral("https://example.com/a?b=1&c=2"),
         QStringLiteral("https://example.com/a?b=1&c=2")},
        {QStringLiteral("me@example.org"), QStringLiteral("mailto:me@example.org")},
        // The timestamp takes over its own characters of the address.
        {QStringLiteral("https://example.com/watch?t="),
         QStringLiteral("https://example.com/watch?t=4:05")},
        {QStringLiteral("4:05"), QStringLiteral("orvane-seek://245")},
    };
    EXPECT_EQ(shown.anchors, expected);
    // The seek link is left out, so three of the four anchors reach the desktop and no seek may
    // follow.
    for (const Anchor& anchor : shown.anchors)
        if (!anchor.href.startsWith(QLatin1String("orvane-seek")))
            emit text.linkActivated(anchor.href);
    ASSERT_EQ(opener.opened.size(), 3u);
    EXPECT_EQ(opener.opened[0], QUrl(QStringLiteral("https://example.com/a?b=1&c=2")));
    EXPECT_EQ(opener.opened[1], QUrl(QStringLiteral("mailto:me@example.org")));
    EXPECT_TRUE(seeks().empty());

    // Links no comment of ours makes go nowhere: not to the desktop, not
    // into the player.
    opener.opened.clear();
    for (const char* link :
         {"orvane-seek://0.0.0.245", "orvane-seek://245/x", "orvane-seek://", "orvane-seek:245",
          "orvane-seek://-5", "orvane-seek://1e3", "orvane-seek:// 5", "orvane-seek://5.",
          "ORVANE-SEEK://5", "file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/x",
          "nonsense"})
        panel->follow(QString::fromLatin1(link));
    settle();
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_TRUE(seeks().empty());

    // A valid link through the same call does seek, fraction included, so the empty results above
    // come from the refusals.
    panel->follow(QStringLiteral("orvane-seek://12.5"));
    ASSERT_EQ(seeks().size(), 1u);
    EXPECT_DOUBLE_EQ(seeks()[0], 12.5);
}

TEST(CommentsPanelSeekTime, ReadsOnlyTheExactForm) {
    // An empty optional means the link is no seek link, which is different from the valid time 0.
    // Looser readings must fail: %32 decodes to the digit 2, and a general number parser could
    // accept inf, +1 or .5.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"orvane-seek://245", 245}, {"orvane-seek://0", 0},      {"orvane-seek://3.5", 3.5},
        {"orvane-seek://", {}},     {"orvane-seek://245/", {}},  {"orvane-seek://%32", {}},
        {"orvane-seek://.5", {}},   {"orvane-seek://1.2.3", {}}, {"orvane-seek://+1", {}},
        {"Orvane-seek://1", {}},    {"orvane-seek://inf", {}},   {"https://245", {}},
    };
    for (const auto& [link, seconds] : cases)
        EXPECT_EQ(CommentsPanel::seekTime(QString::fromLatin1(link)), seconds) << link;
}

} // namespace
} // namespace orvane::testing

#include "CommentsPanelTests.moc"
