// Transport: seeks kept within the video or the live window, the live edge,
// the rate (rounding, steps, label in any locale), mute from either side,
// play and pause with a stream about to expire, lists and chapter jumps.
#include "ModelFixture.h"

#include <QLocale>
#include <clocale>

namespace orvane::testing {
namespace {

class TransportTest : public ModelFixture {
protected:
    // Gives an empty string when no toast is up, so a comparison fails cleanly instead of reading
    // an empty optional.
    QString toastText() const { return model->toast() ? model->toast()->text : QString(); }
};

// Restores the process and Qt locales a test switched.
class LocaleSwitch {
public:
    // A null name only asks for the current locale. The answer is copied into a string because the
    // next setlocale call may overwrite the buffer it points to.
    explicit LocaleSwitch(const char* name) : saved_(std::setlocale(LC_ALL, nullptr)) {
        // setlocale returns null and changes nothing when the system lacks the named locale. The
        // Qt default is switched either way.
        switched_ = std::setlocale(LC_ALL, name) != nullptr;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    ~LocaleSwitch() {
        std::setlocale(LC_ALL, saved_.c_str());
        QLocale::setDefault(QLocale::c());
    }
    bool switched() const { return switched_; }

private:
    std::string saved_;
    bool switched_ = false;
};

TEST_F(TransportTest, SeeksAreClampedToTheVideoTheLiveWindowOrNothing) {
    struct Case {
        double target, expected;
    };
    // Nothing loaded: no bound above.
    PlayerModel& m = makeModel();
    m.seek(1e9);
    EXPECT_EQ(fake->seeks.back().seconds, 1e9);

    playStored(videoA, 0);
    // A loaded video of length 0 has its upper bound at 0, so even a seek to 10 ends at 0.
    for (const Case c : {Case{1e9, 0}, Case{10, 0}}) {
        m.seek(c.target);
        EXPECT_EQ(fake->seeks.back().seconds, c.expected) << "no length yet";
    }

    playStored(videoB, 600, {}, true);
    fake->seekable = Player::Range{100, 400};
    // The model takes the seekable range in on a tick, so the seeks below need this one first to
    // have a window.
    fake->tick(300);
    // The window is 100 to 400: 50 is raised to its start, 1000 is lowered to half a second before
    // its end, and 250 is kept.
    for (const Case c : {Case{50, 100}, Case{1000, 399.5}, Case{250, 250}}) {
        m.seek(c.target);
        EXPECT_EQ(fake->seeks.back().seconds, c.expected);
        EXPECT_TRUE(fake->seeks.back().exact);
        EXPECT_EQ(m.currentTime(), c.expected);
    }
    // The window's end at 400 less the position 250.
    EXPECT_EQ(m.behindLive(), 150);
    EXPECT_EQ(m.remainingAtRate(), 0) << "live";
}

TEST_F(TransportTest, GoLiveSeeksToTheEdgeAndPlaysAtRateOne) {
    PlayerModel& m = playStored(videoA, 600);
    m.setRate(2);
    m.goLive();
    EXPECT_EQ(fake->seeks.size(), 0u) << "not live";
    fake->tick(500);
    EXPECT_EQ(m.behindLive(), 0);
    // 100 seconds are left of the 600, and at rate 2 they take 50.
    EXPECT_EQ(m.remainingAtRate(), 50);

    playStored(videoB, 0, {}, true);
    fake->seekable = Player::Range{100, 400};
    fake->tick(300);
    const std::size_t plays = fake->plays.size();
    m.goLive();
    ASSERT_EQ(fake->seeks.size(), 1u);
    // Going live aims at the window's very end, not at the 399.5 where an ordinary seek stops, and
    // does not ask for an exact seek.
    EXPECT_EQ(fake->seeks.back().seconds, 400);
    EXPECT_FALSE(fake->seeks.back().exact);
    EXPECT_EQ(m.rate(), 1);
    EXPECT_EQ(m.currentTime(), 300) << "the tick brings the position";
    EXPECT_EQ(fake->plays.size(), plays);
    // Playing waits for the seek to complete: the number of plays is unchanged until here and then
    // grows by one, at rate 1.
    fake->completeSeeks();
    settle();
    ASSERT_EQ(fake->plays.size(), plays + 1);
    EXPECT_EQ(fake->plays.back(), 1);
}

TEST_F(TransportTest, RatesAreRoundedClampedStepwiseAndKept) {
    PlayerModel& m = makeModel();
    struct Case {
        double asked, rate;
    };
    // Rates are rounded to two decimals and kept between 0.5 and 4. The model, the player and the
    // defaults must agree after each assignment.
    for (const Case c : {Case{1.004, 1.0}, Case{1.006, 1.01}, Case{0.1, 0.5}, Case{7, 4.0}}) {
        m.setRate(c.asked);
        EXPECT_EQ(m.rate(), c.rate);
        EXPECT_EQ(fake->rate(), c.rate);
        EXPECT_EQ(defaults->get<double>(QStringLiteral("rate"), 0), c.rate);
    }

    struct Step {
        double from;
        bool faster;
        double rate;
        const char* toast;
    };
    // A step is 0.25, as from 1 to 1.25. From 3.9 it would pass 4 and from 0.6 it would fall below
    // 0.5, so both stop at the bound. At 4 the toast still shows though the rate stays. The last
    // row leaves 1.25, which the check after the restart relies on.
    for (const Step s : {Step{3.9, true, 4.0, "Speed 4×"}, Step{4.0, true, 4.0, "Speed 4×"},
                         Step{0.6, false, 0.5, "Speed 0.5×"}, Step{1, true, 1.25, "Speed 1.25×"}}) {
        m.setRate(s.from);
        s.faster ? m.faster() : m.slower();
        EXPECT_EQ(m.rate(), s.rate);
        EXPECT_EQ(toastText(), QString::fromUtf8(s.toast));
        EXPECT_FALSE(m.toast()->undo);
    }

    // Kept for the next run.
    model.reset();
    EXPECT_EQ(makeModel().rate(), 1.25);
    EXPECT_EQ(fake->rate(), 1.25);
}

TEST_F(TransportTest, RateLabelsIgnoreTheLocale) {
    PlayerModel& m = makeModel();
    // German writes a decimal comma, so a label formatted through either locale would read 1,25×.
    // The object is named so that the switch lasts until the test ends.
    const LocaleSwitch german("de_DE.UTF-8");
    struct Case {
        double rate;
        const char* label;
    };
    for (const Case c : {Case{1, "1×"}, Case{4, "4×"}, Case{1.25, "1.25×"}, Case{0.5, "0.5×"},
                         Case{1.01, "1.01×"}}) {
        m.setRate(c.rate);
        EXPECT_EQ(m.rateLabel(), QString::fromUtf8(c.label));
    }
}

TEST_F(TransportTest, MuteGoesBothWaysAndIsKept) {
    PlayerModel& m = makeModel();
    m.toggleMute();
    EXPECT_TRUE(m.isMuted());
    EXPECT_TRUE(fake->isMuted());
    EXPECT_TRUE(defaults->get<bool>(QStringLiteral("muted"), false));
    EXPECT_EQ(toastText(), QStringLiteral("Muted"));
    m.toggleMute();
    EXPECT_FALSE(fake->isMuted());
    EXPECT_EQ(toastText(), QStringLiteral("Sound on"));

    // The player's own controls.
    fake->muteFromOutside(true);
    EXPECT_TRUE(m.isMuted());
    EXPECT_TRUE(defaults->get<bool>(QStringLiteral("muted"), false));
    model.reset();
    EXPECT_TRUE(makeModel().isMuted());
    EXPECT_TRUE(fake->isMuted());

    // m refers to the model destroyed by the reset above, so from here on the test must go through
    // the fixture's pointer.
    model->toggleSponsorSkip();
    EXPECT_FALSE(model->sponsorSkip());
    EXPECT_EQ(toastText(), QStringLiteral("SponsorBlock off"));
    model->toggleSponsorSkip();
    EXPECT_EQ(toastText(), QStringLiteral("SponsorBlock on"));
}

TEST_F(TransportTest, PlayReopensAStreamAboutToExpireAtThePosition) {
    PlayerModel& m = makeModel();
    m.togglePlay();
    EXPECT_TRUE(fake->plays.empty()) << "no item";

    // Valid for an hour: pause and play at the rate.
    playStored(videoA, 600);
    m.setRate(1.5);
    m.togglePlay();
    settle();
    EXPECT_EQ(fake->pauses, 1);
    EXPECT_FALSE(m.isPlaying());
    m.togglePlay();
    EXPECT_EQ(fake->plays.back(), 1.5);
    settle();

    // Ten minutes left: a fresh stream, resumed where it was.
    library->update(videoA, true, [this](LibraryEntry& e) {
        e.stream->expires = clock.now().addingSeconds(600);
    });
    fake->tick(42);
    m.togglePlay(); // pauses
    settle();
    const std::size_t plays = fake->plays.size();
    // The fresh answer, valid for six hours, must be in place before play asks for it.
    resolveTo(mainSiteHLS(videoA, 600, QStringLiteral("http://127.0.0.1:9/hls/master.m3u8"),
                          clock.now().unixSeconds() + 6 * 3600));
    m.togglePlay();
    EXPECT_FALSE(library->entry(videoA)->stream) << "cleared at once";
    EXPECT_EQ(fake->plays.size(), plays);
    ASSERT_TRUE(waitUntil([&] { return library->entry(videoA)->stream.has_value(); }));
    // One load came from opening the video and the second is the reopened stream. The entry gets
    // its stream first, so the load is waited for separately.
    ASSERT_TRUE(waitUntil([&] { return fake->loads.size() == 2; }));
    EXPECT_EQ(m.currentTime(), 42);
    EXPECT_EQ(fake->lastLoad().settings.startSeconds, 42);
}

TEST_F(TransportTest, PlayingAListOpensTheFirstAndQueuesTheRest) {
    PlayerModel& m = makeModel();
    for (const QString& id : {videoA, videoB, videoC})
        storedEntry(id, 600, 0, 3600);
    m.play({});
    settle();
    EXPECT_TRUE(fake->loads.empty());

    m.play({videoA});
    ASSERT_TRUE(waitUntil([&] { return m.entryID() == videoA; }));
    EXPECT_TRUE(library->org().upNext.isEmpty());

    m.play({videoB, videoC, videoA});
    ASSERT_TRUE(waitUntil([&] { return m.entryID() == videoB; }));
    // Only the front of the queue is compared: the rest of the list, in the order given.
    EXPECT_EQ(library->org().upNext.mid(0, 2), (QStringList{videoC, videoA}));
}

TEST_F(TransportTest, ChapterJumps) {
    const std::vector<Chapter> chapters{{5, 60, QStringLiteral("One")},
                                        {60, 120, QStringLiteral("Two")},
                                        {120, 600, QStringLiteral("Three")}};
    PlayerModel& m = playStored(videoA, 600, chapters);
    struct Case {
        double at;
        bool next;
        std::optional<double> target; // none: no seek
    };
    // Going back at 122 or 123, up to three seconds into the chapter that starts at 120, goes to
    // the one before it, while 130 restarts the chapter. At 7 there is no earlier chapter, so the
    // first restarts at 5, and at 2 no chapter has begun. Going forward from 59.5 counts as being
    // at 60 already and lands on 120, while 58 goes to 60.
    const Case cases[] = {
        {122, false, 60}, {123, false, 60},  {130, false, 120}, {7, false, 5},
        {2, false, {}},   {59.5, true, 120}, {58, true, 60},    {125, true, {}},
    };
    for (const Case c : cases) {
        SCOPED_TRACE(c.at);
        m.seek(c.at);
        // Counted after the positioning seek, which adds one itself, so only the jump's own seek
        // shows.
        const std::size_t seeks = fake->seeks.size();
        c.next ? m.nextChapter() : m.prevChapter();
        if (c.target) {
            ASSERT_EQ(fake->seeks.size(), seeks + 1);
            EXPECT_EQ(fake->seeks.back().seconds, *c.target);
        } else {
            EXPECT_EQ(fake->seeks.size(), seeks);
        }
    }
    EXPECT_EQ(m.chapter(61)->title, QStringLiteral("Two"));
    // The first chapter starts at 5, so second 1 belongs to none.
    EXPECT_FALSE(m.chapter(1));
}

} // namespace
} // namespace orvane::testing
