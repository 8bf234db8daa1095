// Followed channels: following and unfollowing with their toasts and the
// page rule, one channel's listing and its log lines, a pass over all of
// them with its guard, and the two-hour loop in virtual time.
#include "ModelFixture.h"
#include "Platform/Testing/QtPrinters.h"

#include <QSignalSpy>

namespace orvane::testing {
namespace {

using namespace std::chrono_literals;

// Runs channel following against a model whose engine requests are answered with canned listings.
// An answer is set first, then the model is told to follow, refresh or start its loop, and the
// test reads back the requests sent, the stored channel, the log lines and the toasts. The library
// and the virtual clock are shared with the model, so a channel can be followed or unfollowed
// behind its back and hours can pass at once. Engine answers still arrive in their own time, so an
// outcome has to be waited for before it is checked.
const QString handle = QStringLiteral("https://www.youtube.com/@name");
const QString other = QStringLiteral("https://www.youtube.com/@other");

class ChannelTest : public ModelFixture {
protected:
    // The duration is 90 for each video, and the ids decide what counts as new, so a test only has
    // to choose ids that are or are not stored or listed before.
    static json::Value listing(const std::string& channel, std::initializer_list<const char*> ids) {
        json::Value entries = json::Value::array();
        for (const char* id : ids)
            entries.push_back(
                {{"id", id}, {"title", std::string("Title ") + id}, {"duration", 90}});
        return json::Value{{"channel", channel}, {"title", "Uploads"}, {"entries", entries}};
    }
    // Gives a null string when there is no toast, so a comparison fails with a message instead of
    // reading through an empty optional.
    QString toastText() const { return model->toast() ? model->toast()->text : QString(); }
    std::vector<QString> listedLinks() const {
        std::vector<QString> links;
        for (const json::Value& request : sent("list"))
            links.push_back(QString::fromStdString(request["url"].get<std::string>()));
        return links;
    }
    void refresh(const QString& key) { waitForTask(model->refreshChannel(key)); }
};

TEST_F(ChannelTest, FollowingShowsItsToastAndFetchesTheListingAtOnce) {
    PlayerModel& m = makeModel();
    storedEntry(QStringLiteral("aaaaaaaaaaa"), 60, 0, std::nullopt);
    answerResult("list", listing("Name", {"aaaaaaaaaaa", "bbbbbbbbbbb", "ccccccccccc"}));

    // The address ends in /videos on purpose: the channel must be stored under the bare handle,
    // while the request sent for it carries the /videos page.
    m.follow(handle + QStringLiteral("/videos"), QStringLiteral("Name"));
    EXPECT_EQ(
        toastText(),
        QStringLiteral("Following Name. New videos will appear under Channels in the sidebar."));
    EXPECT_FALSE(m.toast()->undo);
    // The fetch goes on after follow returns, so its log line is the sign that the listing has
    // been stored. None of the three is new although two are missing from the library: a first
    // listing counts as already seen.
    ASSERT_TRUE(waitUntil([] {
        return logCount(QStringLiteral("channel https://www.youtube.com/@name: 3 videos, 0 new")) ==
               1;
    }));
    ASSERT_EQ(sent("list").size(), 1u);
    EXPECT_EQ(sent("list")[0],
              (json::Value{
                  {"op", "list"}, {"url", "https://www.youtube.com/@name/videos"}, {"limit", 15}}));
    const std::optional<FollowedChannel> channel = library->channel(handle);
    ASSERT_TRUE(channel);
    ASSERT_EQ(channel->videos.size(), 3u);
    EXPECT_EQ(channel->videos[1], (FeedVideo{QStringLiteral("bbbbbbbbbbb"),
                                             QStringLiteral("Title bbbbbbbbbbb"), 90.0}));
    EXPECT_TRUE(channel->checked);

    // Later listings count what is neither seen nor in the library.
    storedEntry(QStringLiteral("ddddddddddd"), 60, 0, std::nullopt);
    // Of these four, d is in the library and a and b were in the first listing, which leaves only
    // e as new.
    answerResult("list",
                 listing("Name", {"ddddddddddd", "eeeeeeeeeee", "aaaaaaaaaaa", "bbbbbbbbbbb"}));
    refresh(handle);
    EXPECT_EQ(logCount(QStringLiteral("channel https://www.youtube.com/@name: 4 videos, 1 new")),
              1);
    ASSERT_EQ(library->newVideos(*library->channel(handle)).size(), 1u);
    EXPECT_EQ(library->newVideos(*library->channel(handle))[0].id, QStringLiteral("eeeeeeeeeee"));

    // Following it again still says so.
    m.clearToast();
    m.follow(handle, QStringLiteral("Name"));
    EXPECT_TRUE(toastText().startsWith(QStringLiteral("Following Name.")));
}

TEST_F(ChannelTest, UnfollowingTheChannelShownGoesHome) {
    PlayerModel& m = makeModel();
    library->follow(handle, QStringLiteral("Name"));
    library->follow(other, QStringLiteral("Other"));
    struct Case {
        QString key;
        LibraryPage page;
        LibraryPage after;
        QString toast;
    };
    // The three cases are unfollowing a channel that is not the one shown, unfollowing the one
    // shown, and a key that was never followed, which has no name to put in the toast. Only the
    // second changes the page.
    const std::vector<Case> cases{
        {other, LibraryPage::channel(handle), LibraryPage::channel(handle),
         QStringLiteral("Stopped following Other")},
        {handle, LibraryPage::channel(handle), LibraryPage::home(),
         QStringLiteral("Stopped following Name")},
        {QStringLiteral("https://www.youtube.com/@never"), LibraryPage::of(LibraryPage::Kind::all),
         LibraryPage::of(LibraryPage::Kind::all), QStringLiteral("Stopped following the channel")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        m.setPage(c.page);
        m.unfollow(c.key);
        EXPECT_FALSE(library->channel(c.key));
        EXPECT_EQ(m.page(), c.after);
        EXPECT_EQ(toastText(), c.toast);
        EXPECT_FALSE(m.toast()->undo);
    }
}

TEST_F(ChannelTest, AChannelsLogLinesAndAFailedListingKeepingTheOldOne) {
    makeModel();
    // The prefix is 34 characters long and 16 more make 50, so the key is longer than the 30
    // characters that the success line keeps from its end. The 29-character handle used elsewhere
    // would not show the cut.
    const QString key = QStringLiteral("https://www.youtube.com/channel/UC") +
                        QStringLiteral("x").repeated(50 - 34);
    ASSERT_EQ(key.size(), 50);
    library->follow(key, QStringLiteral("Stored name"));
    answerResult("list", listing("", {"aaaaaaaaaaa"}));
    refresh(key);
    EXPECT_EQ(
        logCount(QStringLiteral("channel ") + key.right(30) + QStringLiteral(": 1 videos, 0 new")),
        1);
    const std::optional<FollowedChannel> before = library->channel(key);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->name, QStringLiteral("Stored name")) << "an empty channel name keeps it";

    clock.advance(60s);
    // The time has moved on by a minute, so a check time written by the failed listing could be
    // told from the one stored before. The error line carries the whole key, unlike the success
    // line, and neither banner nor toast appears.
    answer("list", json::Value{{"error", "ERROR: [youtube] channel: gone away"}});
    refresh(key);
    EXPECT_EQ(logCount(QStringLiteral("ERROR channel ") + key +
                       QStringLiteral(": ERROR: [youtube] channel: gone away")),
              1);
    EXPECT_EQ(library->channel(key), before);
    EXPECT_FALSE(model->error());
    EXPECT_FALSE(model->toast());

    // A name in the listing replaces the stored one; a channel unfollowed
    // meanwhile counts no new videos.
    answerResult("list", listing("New name", {"aaaaaaaaaaa", "bbbbbbbbbbb"}));
    refresh(key);
    EXPECT_EQ(library->channel(key)->name, QStringLiteral("New name"));
    // The same two-video answer is used again. While the channel was followed, b was new, so that
    // refresh logged 1 new; only the refresh after unfollowing can log 2 videos with 0 new, hence
    // a count of one.
    library->unfollow(key);
    refresh(key);
    EXPECT_EQ(
        logCount(QStringLiteral("channel ") + key.right(30) + QStringLiteral(": 2 videos, 0 new")),
        1);
}

TEST_F(ChannelTest, APassChecksEveryChannelInTurnAndASecondPassWaitsForNothing) {
    PlayerModel& m = makeModel();
    QSignalSpy checking(&m, &PlayerModel::checkingChannelsChanged);
    waitForTask(m.refreshChannels());
    EXPECT_EQ(checking.count(), 0) << "no channels: the flag is never set";
    EXPECT_TRUE(sent("list").empty());

    // They are followed in the reverse of the order expected at the end, so a pass that went by
    // the order of following would fail.
    library->follow(other, QStringLiteral("B other"));
    library->follow(handle, QStringLiteral("A name"));
    // Slow answers: the second channel's request would show before the
    // first is answered, however busy the machine.
    answer("list", json::Value{{"delay", 2.0}, {"result", listing("C", {"aaaaaaaaaaa"})}});
    // The task is kept rather than awaited, so that a second pass can be asked for while this one
    // holds the flag.
    auto pass = m.refreshChannels();
    EXPECT_TRUE(m.checkingChannels());
    waitForTask(m.refreshChannels());
    ASSERT_TRUE(waitUntil([&] { return !sent("list").empty(); }));
    settle(100);
    EXPECT_EQ(sent("list").size(), 1u) << "one channel at a time, and the second pass sent nothing";
    waitForTask(std::move(pass));
    EXPECT_FALSE(m.checkingChannels());
    // One change on and one off, both from the first pass; the second pass must leave the flag
    // alone.
    EXPECT_EQ(checking.count(), 2);
    EXPECT_EQ(listedLinks(), (std::vector<QString>{handle + QStringLiteral("/videos"),
                                                   other + QStringLiteral("/videos")}));
}

TEST_F(ChannelTest, TheChecksRunEightSecondsInThenTwoHoursAfterEachPass) {
    PlayerModel& m = makeModel();
    library->follow(handle, QStringLiteral("Name"));
    library->follow(other, QStringLiteral("Other"));
    answerResult("list", listing("Name", {"aaaaaaaaaaa"}));
    // The number of requests is not enough, since the last one is sent before its answer is
    // handled. The flag must drop too, or the clock could be moved on before the pass has ended.
    // With two channels each pass adds two requests.
    auto passEnded = [&](std::size_t requests) {
        return waitUntil([&] { return sent("list").size() == requests && !m.checkingChannels(); });
    };

    m.startChannelChecks();
    m.startChannelChecks();
    // One millisecond short of eight seconds, so the next single millisecond has to be what starts
    // the pass.
    advance(7999ms);
    settle();
    EXPECT_TRUE(sent("list").empty());
    advance(1ms);
    ASSERT_TRUE(passEnded(2));
    settle(200);
    EXPECT_EQ(sent("list").size(), 2u) << "one loop, however often it is started";

    // The next pass starts two hours after this one ended.
    advance(7199s);
    settle();
    EXPECT_EQ(sent("list").size(), 2u);
    advance(1s);
    ASSERT_TRUE(passEnded(4));
    advance(7200s);
    ASSERT_TRUE(passEnded(6));

    // The loop ends with the model.
    model.reset();
    advance(7200s);
    settle(200);
    EXPECT_EQ(sent("list").size(), 6u);
}

} // namespace
} // namespace orvane::testing
