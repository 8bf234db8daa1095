// The followed channel's page: the placeholder for a channel not followed,
// the header texts, the NEW marks, the seen marking after 3 seconds of
// virtual time (and not when the page is left sooner or the feed's first
// video changes), Check Now while its refresh runs, and Unfollow.
#include "Browse/BrowseViews.h"
#include "Browse/ChannelPage.h"
#include "Browse/LibraryPageView.h"
#include "Browse/PagePlaceholder.h"
#include "Browse/ResultGrid.h"
#include "Browse/SearchCard.h"
#include "BrowseFixture.h"
#include "Player/WindowState.h"
#include "Resolver/UserLocale.h"
#include "Shell/ElidedLabel.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>

using namespace orvane;
using namespace orvane::testing;
using namespace std::chrono_literals;

namespace {

// Sets up a followed channel in the library and reads the page back through its named child
// widgets. The fixture builds the page on first use, and the helpers that read it go through
// page(), so whatever a test puts in the library before the first such call is what the page opens
// with. Later library changes must reach the open page by themselves. Two kinds of time are in
// play: the seen marking follows the virtual clock, moved by advance(), while refreshes get
// prepared answers to "list" requests and are awaited with waitUntil().
const QString key = QStringLiteral("https://www.youtube.com/@maker");

// Titles and the 95 second length follow from the id, so an expected result can be written out by
// hand, as the card test does.
std::vector<FeedVideo> feed(std::initializer_list<const char*> ids) {
    std::vector<FeedVideo> videos;
    for (const char* id : ids)
        videos.push_back(FeedVideo{QString::fromLatin1(id),
                                   QStringLiteral("Title ") + QString::fromLatin1(id), 95.0});
    return videos;
}

// The same videos as feed() builds, in the JSON form a "list" request is answered with. The
// channel name matches the followed one, so a refresh does not rename it.
json::Value listing(std::initializer_list<const char*> ids) {
    json::Value entries = json::Value::array();
    for (const char* id : ids)
        entries.push_back({{"id", id}, {"title", std::string("Title ") + id}, {"duration", 95}});
    return json::Value{{"channel", "Maker"}, {"title", "Uploads"}, {"entries", entries}};
}

class ChannelPageTest : public BrowseFixture {
protected:
    // Builds the page at first use and again after leave(). host() is used only while the window
    // has no layout; after that the new page joins the existing layout.
    ChannelPage& page() {
        if (!page_) {
            page_ = new ChannelPage(*browseEnv, key);
            // A page made again after leaving takes the old one's place.
            if (QLayout* layout = window->layout()) {
                layout->addWidget(page_);
                settle();
            } else {
                host(*page_);
            }
        }
        return *page_;
    }
    // Deletes at once rather than later, so the page's destructor has run before the test goes on.
    // Clearing the pointer makes the next page() call build a new one.
    void leave() {
        delete page_;
        page_ = nullptr;
        settle(0);
    }
    QString text(const char* name) {
        const QString objectName = QString::fromLatin1(name);
        if (auto* elided = dynamic_cast<ElidedLabel*>(page().findChild<QWidget*>(objectName)))
            return elided->isVisibleTo(&page()) ? elided->text() : QStringLiteral("<none>");
        auto* label = page().findChild<QLabel*>(objectName);
        return label && label->isVisibleTo(&page()) ? label->text() : QStringLiteral("<none>");
    }
    QPushButton* button(const char* name) {
        return page().findChild<QPushButton*>(QString::fromLatin1(name));
    }
    bool showsSpinner() {
        auto* spinner = page().findChild<QWidget*>(QStringLiteral("feedSpinner"));
        return spinner && spinner->isVisibleTo(&page());
    }
    bool placeholderShown() {
        auto* view = page().findChild<PagePlaceholder*>(QStringLiteral("unavailable"));
        return view && view->isVisibleTo(&page());
    }
    // A followed channel whose first listing was a, then the feed given.
    void followWithFeed(std::initializer_list<const char*> ids) {
        // The first listing after following counts as seen; ids that arrive with a later one are
        // new. That is why two feeds are set: afterwards a is seen and any other id given is not.
        library->follow(key, QStringLiteral("Maker"));
        library->setFeed(key, feed({"aaaaaaaaaaa"}));
        library->setFeed(key, feed(ids));
    }
    // Needs the channel to be followed, since the lookup is dereferenced.
    QStringList seen() const { return library->channel(key)->seen; }

    // Null while no page is open; page() and leave() are the only places that change it.
    ChannelPage* page_ = nullptr;
};

TEST_F(ChannelPageTest, AChannelNotFollowedShowsOnlyThePlaceholder) {
    EXPECT_TRUE(placeholderShown());
    auto* view = page().findChild<PagePlaceholder*>(QStringLiteral("unavailable"));
    EXPECT_EQ(view->title(), QStringLiteral("Not following this channel"));
    EXPECT_EQ(view->symbol(), QStringLiteral("person.crop.square"));
    EXPECT_EQ(view->description(), QString());
    // The buttons exist even for a channel not followed and are only hidden, so button() can be
    // dereferenced here.
    EXPECT_FALSE(button("checkNow")->isVisibleTo(&page()));
    EXPECT_FALSE(button("unfollow")->isVisibleTo(&page()));
}

TEST_F(ChannelPageTest, HeaderTellsTheFeedsState) {
    library->follow(key, QStringLiteral("Maker"));
    EXPECT_EQ(text("pageTitle"), QStringLiteral("Maker"));
    EXPECT_EQ(text("pageSubtitle"), QStringLiteral("Checking\u2026"));
    EXPECT_TRUE(showsSpinner());
    EXPECT_EQ(button("checkNow")->text(), QStringLiteral("Check Now"));
    EXPECT_EQ(button("checkNow")->property("symbol").toString(), QStringLiteral("arrow.clockwise"));
    EXPECT_EQ(button("unfollow")->text(), QStringLiteral("Unfollow"));

    // A check that found nothing: the count 0, the time, a spinner still.
    const Date checkedAt = clock.now();
    // An empty listing still counts as a check: the subtitle leaves "Checking" and shows a count
    // and a time.
    library->setFeed(key, {});
    advance(2h);
    library->setFeed(key, {}); // checked again, two hours later
    advance(3h);
    leave(); // the relative time is told as the page is drawn
    // The second check came at 2 h and the clock now stands at 5 h, so the text must say three
    // hours. Five would mean that a repeated empty listing failed to move the check time.
    EXPECT_EQ(text("pageSubtitle"),
              QStringLiteral("Latest 0 videos \u00B7 checked ") +
                  UserLocale::relativeText(clock.now().addingSeconds(-3 * 3600), clock.now()));
    EXPECT_TRUE(showsSpinner());
    (void)checkedAt;

    // A renamed channel with videos: the new name, the count and the grid.
    library->setFeed(key, feed({"bbbbbbbbbbb", "ccccccccccc"}), QStringLiteral("Maker TV"));
    // The page was not rebuilt after this feed: the open header has to take the new name and count
    // from the library.
    EXPECT_EQ(text("pageTitle"), QStringLiteral("Maker TV"));
    EXPECT_EQ(text("pageSubtitle"), QStringLiteral("Latest 2 videos \u00B7 checked ") +
                                        UserLocale::relativeText(clock.now(), clock.now()));
    EXPECT_FALSE(showsSpinner());
    ASSERT_NE(page().grid(), nullptr);
    EXPECT_EQ(page().grid()->ids(),
              (QStringList{QStringLiteral("bbbbbbbbbbb"), QStringLiteral("ccccccccccc")}));
}

TEST_F(ChannelPageTest, CardsAreResultsMadeFromTheFeed) {
    followWithFeed({"bbbbbbbbbbb"});
    auto* card = qobject_cast<SearchCard*>(page().grid()->card(QStringLiteral("bbbbbbbbbbb")));
    ASSERT_NE(card, nullptr);
    SearchResult expected;
    expected.id = QStringLiteral("bbbbbbbbbbb");
    expected.title = QStringLiteral("Title bbbbbbbbbbb");
    expected.channel = QStringLiteral("Maker");
    expected.duration = 95.0;
    expected.channelURL = key;
    // The whole result is compared, so fields not set above must keep their defaults in the card
    // as well.
    EXPECT_EQ(card->result(), expected);
}

TEST_F(ChannelPageTest, NewMarksSkipSeenVideosAndLibraryVideos) {
    // One video for each outcome: a was in the first listing, b is new, and c is new to the feed
    // but already stored in the library.
    followWithFeed({"aaaaaaaaaaa", "bbbbbbbbbbb", "ccccccccccc"});
    store(QStringLiteral("ccccccccccc"), QStringLiteral("Already here"));
    page();
    EXPECT_FALSE(page().isMarkedNew(QStringLiteral("aaaaaaaaaaa"))) << "seen";
    EXPECT_TRUE(page().isMarkedNew(QStringLiteral("bbbbbbbbbbb")));
    EXPECT_FALSE(page().isMarkedNew(QStringLiteral("ccccccccccc"))) << "in the library";
    QWidget* card = page().grid()->card(QStringLiteral("bbbbbbbbbbb"));
    auto* badge = card->findChild<QLabel*>(QStringLiteral("newBadge"));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), QStringLiteral("NEW"));
    // QRect::right() is the last pixel inside, one less than x plus width. On a card 200 wide the
    // badge must end at 189, which leaves pixels 190 to 199 free.
    EXPECT_EQ(badge->geometry().right(), card->width() - 1 - 10) << "inset 10 from the corner";
    EXPECT_EQ(badge->geometry().top(), 10);
}

TEST_F(ChannelPageTest, StayingThreeSecondsMarksTheFeedSeen) {
    followWithFeed({"aaaaaaaaaaa", "bbbbbbbbbbb"});
    page();
    // Runs the queued work before the clock moves, so that the page's wait has begun and counts
    // from here.
    settle(0);
    advance(2999ms);
    EXPECT_FALSE(seen().contains(QStringLiteral("bbbbbbbbbbb")));
    EXPECT_TRUE(page().isMarkedNew(QStringLiteral("bbbbbbbbbbb")));
    // Completes exactly 3000 ms, after the check at 2999 showed nothing marked; together they pin
    // the limit.
    advance(1ms);
    EXPECT_TRUE(seen().contains(QStringLiteral("bbbbbbbbbbb")));
    EXPECT_FALSE(page().isMarkedNew(QStringLiteral("bbbbbbbbbbb"))) << "the badge goes at once";
}

TEST_F(ChannelPageTest, LeavingSoonerMarksNothing) {
    followWithFeed({"aaaaaaaaaaa", "bbbbbbbbbbb"});
    page();
    settle(0);
    advance(2s);
    leave();
    // Twelve seconds have now passed since the page opened, so a wait that outlived the page would
    // have fired.
    advance(10s);
    EXPECT_FALSE(seen().contains(QStringLiteral("bbbbbbbbbbb")));
    EXPECT_EQ(clock.sleeperCount(), 0u) << "the marking ended with the page";
    EXPECT_TRUE(page().isMarkedNew(QStringLiteral("bbbbbbbbbbb"))) << "still new next visit";
}

TEST_F(ChannelPageTest, ANewFirstVideoStartsTheThreeSecondsAgain) {
    followWithFeed({"aaaaaaaaaaa", "bbbbbbbbbbb"});
    page();
    settle(0);
    advance(2s);
    library->setFeed(key, feed({"ccccccccccc", "aaaaaaaaaaa", "bbbbbbbbbbb"}));
    settle(0);
    advance(2s);
    // Four seconds since the page opened but only two since c became the first video, so nothing
    // is marked yet.
    EXPECT_FALSE(seen().contains(QStringLiteral("bbbbbbbbbbb")));
    // The same first video again does not restart it.
    library->setFeed(key, feed({"ccccccccccc", "bbbbbbbbbbb"}));
    settle(0);
    // Three seconds since c came first. Had the last feed restarted the wait, only one would have
    // passed and neither id would be seen.
    advance(1s);
    EXPECT_TRUE(seen().contains(QStringLiteral("ccccccccccc")));
    EXPECT_TRUE(seen().contains(QStringLiteral("bbbbbbbbbbb")));
}

TEST_F(ChannelPageTest, CheckNowIsDisabledWhileItsRefreshRuns) {
    struct Case {
        const char* name;
        json::Value answer;
        QString subtitleAfter;
    };
    library->follow(key, QStringLiteral("Maker"));
    // The failing case comes first because the channel has no listing yet: the failure leaves
    // "Checking", which a success before it would have replaced. The expected time can be computed
    // up front since nothing here advances the virtual clock.
    const std::vector<Case> cases = {
        {"failing", json::Value{{"delay", 0.3}, {"error", "HTTP Error 404"}},
         QStringLiteral("Checking\u2026")},
        {"succeeding", json::Value{{"delay", 0.3}, {"result", listing({"bbbbbbbbbbb"})}},
         QStringLiteral("Latest 1 video \u00B7 checked ") +
             UserLocale::relativeText(clock.now(), clock.now())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer("list", c.answer);
        // Requests add up over the cases, so each is counted from its own start: none more right
        // after the click, exactly one more once the button is enabled again.
        const std::size_t before = sent("list").size();
        QTest::mouseClick(button("checkNow"), Qt::LeftButton);
        EXPECT_TRUE(page().isRefreshing());
        EXPECT_FALSE(button("checkNow")->isEnabled());
        EXPECT_TRUE(button("unfollow")->isEnabled());
        EXPECT_EQ(sent("list").size(), before) << "the refresh starts after the click";
        EXPECT_TRUE(waitUntil([&] { return button("checkNow")->isEnabled(); }));
        EXPECT_EQ(sent("list").size(), before + 1);
        EXPECT_FALSE(page().isRefreshing());
        EXPECT_EQ(text("pageSubtitle"), c.subtitleAfter);
    }
}

TEST_F(ChannelPageTest, LeavingWhileARefreshRunsLetsItFinish) {
    library->follow(key, QStringLiteral("Maker"));
    answer("list", json::Value{{"delay", 0.3}, {"result", listing({"bbbbbbbbbbb"})}});
    page().checkNow();
    // Lets the refresh start before the page is deleted; the click path above shows that it does
    // not start inside the call.
    settle(0);
    leave();
    // The result goes into the library, so it arrives with no page open. Only the refreshing flag
    // belongs to the page, which is why the new page reports none.
    EXPECT_TRUE(waitUntil([&] { return !library->channel(key)->videos.empty(); }));
    EXPECT_FALSE(page().isRefreshing()) << "a new page starts afresh";
}

TEST_F(ChannelPageTest, UnfollowGoesHomeWithAToastAndUnfollowingElsewhereShowsThePlaceholder) {
    BrowseViews::install(*browseEnv);
    followWithFeed({"bbbbbbbbbbb"});
    model->setPage(LibraryPage::channel(key));
    LibraryPageView router(*browseEnv);
    host(router);
    auto* shown = qobject_cast<ChannelPage*>(router.page());
    ASSERT_NE(shown, nullptr);
    // The click sends the model home and the router follows, so shown is not used after this line.
    QTest::mouseClick(shown->findChild<QPushButton*>(QStringLiteral("unfollow")), Qt::LeftButton);
    settle(0);
    EXPECT_EQ(model->page().kind(), LibraryPage::Kind::home);
    ASSERT_TRUE(model->toast());
    EXPECT_EQ(model->toast()->text, QStringLiteral("Stopped following Maker"));

    // Followed again because the click ended the first follow. This page stands outside the
    // router, so unfollowing through the library has to turn it into the placeholder where it is.
    followWithFeed({"bbbbbbbbbbb"});
    page();
    EXPECT_FALSE(placeholderShown());
    library->unfollow(key);
    EXPECT_TRUE(placeholderShown());
}

} // namespace
