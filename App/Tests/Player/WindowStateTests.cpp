// The model as it starts (first launch and stored preferences), its
// change-only signals, toasts with their 5-second timers and Undo, and the
// library pages' equality.
#include "ModelFixture.h"

#include <QSignalSpy>
#include <unordered_set>

namespace orvane::testing {
namespace {

class WindowStateTest : public ModelFixture {};

TEST_F(WindowStateTest, AFirstLaunchStartsOnTheLibraryHomeWithDefaultSettings) {
    PlayerModel& m = makeModel();
    EXPECT_FALSE(m.showCaptions());
    EXPECT_FALSE(m.isMuted());
    EXPECT_EQ(m.rate(), 1.0);
    EXPECT_EQ(m.searchLength(), Resolver::SearchLength::any);
    EXPECT_FALSE(m.searchNewest());
    EXPECT_EQ(m.mode(), AppMode::library);
    EXPECT_EQ(m.page(), LibraryPage::home());
    EXPECT_TRUE(m.showPanel());
    EXPECT_EQ(m.panel(), PlayerPanel::chapters);
    EXPECT_TRUE(m.sponsorSkip());
    EXPECT_FALSE(m.toast());
    EXPECT_FALSE(m.entryID());
    EXPECT_FALSE(m.isPlayingVideo(QStringLiteral("wKq3Hn0Ra7E")));
}

TEST_F(WindowStateTest, StoredPreferencesAreReadOnceAndUnusableOnesFallBack) {
    struct Case {
        const char* name;
        // Held as raw JSON so that a row can store a value of the wrong type.
        json::Value rate, searchLength, captions;
        double expectedRate;
        Resolver::SearchLength expectedLength;
        bool expectedCaptions;
    };
    // Each preference falls back by itself: in the last row the unknown length becomes any while
    // the rate of 2.0 is still used.
    const std::vector<Case> cases = {
        {"stored values", 1.5, "Over 20 min", true, 1.5, Resolver::SearchLength::long_, true},
        {"wrong types", "fast", 3, "yes", 1.0, Resolver::SearchLength::any, false},
        {"unknown length", 2.0, "Very long", false, 2.0, Resolver::SearchLength::any, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults->setRaw(QStringLiteral("rate"), c.rate);
        defaults->setRaw(QStringLiteral("searchLength"), c.searchLength);
        defaults->setRaw(QStringLiteral("captions"), c.captions);
        defaults->set(QStringLiteral("muted"), true);
        // Made after the defaults are written, because a model reads its preferences when it is
        // created.
        PlayerModel& m = makeModel();
        EXPECT_EQ(m.rate(), c.expectedRate);
        EXPECT_EQ(fake->rate(), c.expectedRate) << "the player's rate before anything plays";
        EXPECT_EQ(m.searchLength(), c.expectedLength);
        EXPECT_EQ(m.showCaptions(), c.expectedCaptions);
        EXPECT_TRUE(m.isMuted());
        EXPECT_TRUE(fake->isMuted());
    }
}

TEST_F(WindowStateTest, SignalsFireOnlyOnRealChanges) {
    PlayerModel& m = makeModel();
    // The spies are attached once the model exists, so nothing it signals while being created is
    // counted.
    QSignalSpy window(&m, &PlayerModel::windowChanged);
    QSignalSpy focus(&m, &PlayerModel::focusSearchChanged);

    // These are the values a new model already has, so none of the four calls is a change.
    m.setShowPanel(true);
    m.setMode(AppMode::library);
    m.setPage(LibraryPage::home());
    m.setNewCollectionFor(std::nullopt);
    EXPECT_EQ(window.count(), 0);

    m.setPage(LibraryPage::channel(QStringLiteral("https://www.youtube.com/@a")));
    m.setPage(LibraryPage::channel(QStringLiteral("https://www.youtube.com/@a")));
    m.setConfirmRemove(QStringList{QStringLiteral("a")});
    m.setConfirmRemove(QStringList{QStringLiteral("a")});
    // Four calls but two changes: each second call repeats the value just set.
    EXPECT_EQ(window.count(), 2);

    // Asking for the search focus has no value to compare, so each call counts up and signals,
    // even when repeated.
    m.raiseFocusSearch();
    m.raiseFocusSearch();
    EXPECT_EQ(focus.count(), 2);
    EXPECT_EQ(m.focusSearch(), 2);
}

TEST_F(WindowStateTest, MutingInThePlayerIsCopiedAndStored) {
    PlayerModel& m = makeModel();
    QSignalSpy settings(&m, &PlayerModel::settingsChanged);
    fake->muteFromOutside(false); // equal: nothing
    EXPECT_EQ(settings.count(), 0);
    // An equal value is not written either: the key stays absent until the mute really changes.
    EXPECT_FALSE(defaults->contains(QStringLiteral("muted")));
    fake->muteFromOutside(true);
    EXPECT_TRUE(m.isMuted());
    EXPECT_EQ(settings.count(), 1);
    EXPECT_EQ(defaults->get<bool>(QStringLiteral("muted"), false), true);
}

TEST_F(WindowStateTest, EachToastStaysFiveSecondsFromItsOwnShow) {
    PlayerModel& m = makeModel();
    m.show(QStringLiteral("A"));
    const QUuid a = m.toast()->id;
    // A is shown at 0 and B at 3 seconds, so their timers end at 5 and 8. The steps below stop at
    // 5, at 7.999 and at 8.
    advance(std::chrono::seconds(3));
    m.show(QStringLiteral("B"));
    EXPECT_EQ(m.toast()->text, QStringLiteral("B"));
    advance(std::chrono::seconds(2)); // A's timer ends: B stays
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->text, QStringLiteral("B"));
    advance(std::chrono::milliseconds(2999));
    ASSERT_TRUE(m.toast());
    advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(m.toast());

    // The same text twice: two toasts, the first one's timer leaves the second.
    m.show(QStringLiteral("Same"));
    const QUuid first = m.toast()->id;
    advance(std::chrono::seconds(1));
    m.show(QStringLiteral("Same"));
    // With equal texts only the id tells the toasts apart, and it lets a timer leave alone a toast
    // that is not its own.
    EXPECT_NE(m.toast()->id, first);
    EXPECT_NE(m.toast()->id, a);
    // One second plus four reaches the end of the first timer. The second toast, shown at 1, stays
    // until 6.
    advance(std::chrono::seconds(4));
    EXPECT_TRUE(m.toast());
    advance(std::chrono::seconds(1));
    EXPECT_FALSE(m.toast());
}

TEST_F(WindowStateTest, UndoRunsOnceAndALaterTimerFindsNothing) {
    PlayerModel& m = makeModel();
    int undone = 0;
    m.show(QStringLiteral("Skipped"), [&undone] { ++undone; });
    // Attached after the toast is shown, so the single signal counted at the end is the one from
    // clearing it.
    QSignalSpy toasts(&m, &PlayerModel::toastChanged);
    m.toast()->undo();
    m.clearToast();
    EXPECT_EQ(undone, 1);
    EXPECT_FALSE(m.toast());
    // Past the five seconds of the timer, which finds no toast and so signals nothing more.
    advance(std::chrono::seconds(6));
    EXPECT_EQ(toasts.count(), 1);
}

TEST(LibraryPage, EqualityAndHashingFollowTheCaseAndPayload) {
    const QUuid id = QUuid::createUuid();
    EXPECT_EQ(LibraryPage::collection(id), LibraryPage::collection(id));
    EXPECT_NE(LibraryPage::collection(id), LibraryPage::collection(QUuid::createUuid()));
    EXPECT_NE(LibraryPage::channel(QStringLiteral("a")), LibraryPage::channel(QStringLiteral("b")));
    EXPECT_EQ(LibraryPage::home(), LibraryPage::home());
    EXPECT_NE(LibraryPage::home(), LibraryPage::of(LibraryPage::Kind::upNext));
    // Equal pages must hash alike, or the unordered set below could keep both copies of one page.
    EXPECT_EQ(qHash(LibraryPage::collection(id)), qHash(LibraryPage::collection(id)));
    const std::unordered_set<LibraryPage> pages{
        LibraryPage::home(), LibraryPage::of(LibraryPage::Kind::search),
        LibraryPage::channel(QStringLiteral("a")), LibraryPage::channel(QStringLiteral("a"))};
    // Four pages go in, but the two channels with the same address are equal and count once.
    EXPECT_EQ(pages.size(), 3u);
    EXPECT_EQ(rawValue(PlayerPanel::upNext), QStringLiteral("Up Next"));
}

} // namespace
} // namespace orvane::testing
