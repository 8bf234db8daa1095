// The mini player at the sidebar's foot: shown only with a loaded video,
// its texts, icon and hover tip following playback changed elsewhere, the
// progress strip's clamp, and the gestures that go back to the player.
#include "Browse/LibrarySidebar.h"
#include "Browse/MiniPlayer.h"
#include "Browse/MiniProgress.h"
#include "BrowseFixture.h"
#include "Platform/Testing/QtPrinters.h"
#include "PlayerScreen/VideoSurfaceSlot.h"
#include "Shell/HoverTip.h"
#include "Shell/Symbols.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <limits>

using namespace orvane;
using namespace orvane::testing;

namespace {

// Drives a LibrarySidebar and the mini player inside it over the fixture's model, library, fake
// and clock, then reads the widgets back. A test opens a video, changes playback through the
// model, the fake or a button, and calls settle so that the widgets catch up before they are
// checked. The sidebar is built on first use and kept for the rest of the test, so mini() and
// playSymbol() look at the same widgets throughout.
class MiniPlayerTest : public BrowseFixture {
protected:
    LibrarySidebar& sidebar() {
        // The window owns the sidebar and the QPointer only watches it, so no test deletes it by
        // hand.
        if (!sidebar_) {
            sidebar_ = new LibrarySidebar(*browseEnv, window.get());
            host(*sidebar_, {260, 760});
        }
        return *sidebar_;
    }
    MiniPlayer& mini() { return *sidebar().miniPlayer(); }
    void open(const QString& id, const QString& title, double duration) {
        store(id, title, duration);
        // Held until the method returns, so that what open() gave back lives through the waits
        // below.
        auto opening = model->open(id);
        // An ASSERT needs a void method and returns from this method only: after a failed wait the
        // calling test still goes on.
        ASSERT_TRUE(waitUntil([&] { return model->meta().has_value(); }));
        fake->becomeReady();
        // Each test starts in the library, the mode from which a gesture's switch to the player
        // can be seen.
        model->setMode(AppMode::library);
        settle(0);
    }
    QString playSymbol() { return mini().playButton()->property(symbolProperty).toString(); }

    QPointer<LibrarySidebar> sidebar_;
};

TEST_F(MiniPlayerTest, ShownOnlyWhileAVideoIsLoaded) {
    EXPECT_FALSE(sidebar().footer()->isVisible());
    // The ampersand could be taken for a shortcut mark and the tag for markup, so the label must
    // hold the title unchanged and be set to plain text.
    open(QStringLiteral("a"), QStringLiteral("A walk & a talk <b>"), 600);
    EXPECT_TRUE(sidebar().footer()->isVisible());
    EXPECT_TRUE(mini().isVisible());
    EXPECT_EQ(mini().titleLabel()->text(), QStringLiteral("A walk & a talk <b>"));
    EXPECT_EQ(mini().titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_NE(sidebar().findChild<QToolButton*>(QStringLiteral("mini-play")), nullptr);
    EXPECT_NE(sidebar().findChild<QToolButton*>(QStringLiteral("mini-expand")), nullptr);
    // Without the window's surface the slot stays black and holds nothing.
    EXPECT_FALSE(mini().pictureSlot()->holdsSurface());
    EXPECT_FALSE(mini().pictureSlot()->controls());
    const QWidget& picture = *mini().pictureSlot()->parentWidget();
    // The picture's parent keeps 16:9, for example 240 wide by 135 high; the one pixel of
    // tolerance takes up rounding to whole pixels.
    EXPECT_NEAR(picture.height(), picture.width() * 9.0 / 16.0, 1.0);
}

TEST_F(MiniPlayerTest, TextsAndIconFollowPlaybackChangedElsewhere) {
    open(QStringLiteral("a"), QStringLiteral("A"), 600);
    HoverTip* tip = HoverTip::of(*mini().playButton());
    ASSERT_NE(tip, nullptr);
    struct State {
        bool playing;
        QString status, symbol, tip;
    };
    // The paused row has to stay last: the button's click after the loop expects to start
    // playback. Toggling only on a mismatch makes the rows work whichever state open() leaves.
    for (const State& s : std::vector<State>{{true, "PLAYING", "pause.fill", "Pause (Space)"},
                                             {false, "PAUSED", "play.fill", "Play (Space)"}}) {
        SCOPED_TRACE(s.status.toStdString());
        if (model->isPlaying() != s.playing)
            model->togglePlay(); // the keyboard, a menu or the media keys
        settle(0);
        ASSERT_EQ(model->isPlaying(), s.playing);
        EXPECT_EQ(mini().statusLabel()->text(), s.status);
        EXPECT_EQ(playSymbol(), s.symbol);
        EXPECT_EQ(tip->text(), s.tip);
    }
    EXPECT_EQ(HoverTip::of(*mini().expandButton())->text(),
              QStringLiteral("Back to Now Playing (Ctrl+1)"));

    // The button itself toggles.
    mini().playButton()->click();
    settle(0);
    EXPECT_TRUE(model->isPlaying());

    // 65 of 600 seconds reads as 1:05 / 10:00 and fills about 0.108 of the strip.
    fake->tick(65);
    clock.advance(std::chrono::milliseconds(300));
    settle(0);
    ASSERT_NEAR(model->currentTime(), 65, 0.01);
    EXPECT_EQ(mini().timeLabel()->text(), QStringLiteral("1:05 / 10:00"));
    EXPECT_NEAR(mini().progress()->fraction(), 65.0 / 600.0, 1e-9);
}

TEST_F(MiniPlayerTest, ProgressCoversThePlayedShareAtMostTheWhole) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double time, duration, fraction;
    };
    // The result stays within 0 and 1: 90 of 60 would be 1.5 and gives 1, while -5 gives 0. A zero
    // or NaN duration gives 0 instead of letting the division's infinity or NaN reach the strip.
    for (const Case& c : std::vector<Case>{{30, 60, 0.5},
                                           {90, 60, 1.0},
                                           {60, 60, 1.0},
                                           {0, 60, 0.0},
                                           {10, 0, 0.0},
                                           {10, nan, 0.0},
                                           {-5, 60, 0.0}}) {
        SCOPED_TRACE(::testing::Message() << c.time << " of " << c.duration);
        EXPECT_DOUBLE_EQ(MiniProgress::fraction(c.time, c.duration), c.fraction);
    }
    // A video of no duration (a live stream) shows an empty strip and a
    // zero duration.
    open(QStringLiteral("live"), QStringLiteral("Live"), 0);
    fake->tick(42);
    clock.advance(std::chrono::milliseconds(300));
    settle(0);
    EXPECT_EQ(mini().progress()->fraction(), 0.0);
    EXPECT_TRUE(mini().timeLabel()->text().endsWith(QStringLiteral(" / 0:00")));
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds; once there are hours, the minutes take two
    // digits.
    EXPECT_EQ(MiniPlayer::timeText(3725, 7200), QStringLiteral("1:02:05 / 2:00:00"));
}

TEST_F(MiniPlayerTest, DoubleClicksAndExpandGoBackToThePlayer) {
    open(QStringLiteral("a"), QStringLiteral("A"), 600);
    struct Gesture {
        const char* what;
        std::function<void(MiniPlayer&)> act;
        bool showsPlayer;
    };
    auto doubleClick = [](QWidget* on, QPoint at) {
        QTest::mouseDClick(on, Qt::LeftButton, {}, at);
    };
    // The picture and the title are widgets of their own, so a double-click has to work on them as
    // well as on the bare margin. The single-click rows catch a handler that already acts on the
    // first click.
    const std::vector<Gesture> gestures{
        {"expand button", [](MiniPlayer& m) { m.expandButton()->click(); }, true},
        {"double-click on the picture",
         [&](MiniPlayer& m) { doubleClick(m.pictureSlot(), m.pictureSlot()->rect().center()); },
         true},
        {"double-click on the title",
         [&](MiniPlayer& m) { doubleClick(m.titleLabel(), m.titleLabel()->rect().center()); },
         true},
        {"double-click on the margin", [&](MiniPlayer& m) { doubleClick(&m, QPoint(3, 3)); }, true},
        {"single click on the picture",
         [](MiniPlayer& m) {
             QTest::mouseClick(m.pictureSlot(), Qt::LeftButton, {},
                               m.pictureSlot()->rect().center());
         },
         false},
        {"single click on the title",
         [](MiniPlayer& m) { QTest::mouseClick(m.titleLabel(), Qt::LeftButton, {}, QPoint(2, 2)); },
         false},
    };
    for (const Gesture& g : gestures) {
        SCOPED_TRACE(g.what);
        // Every row starts again from the library; otherwise the player mode left by one row would
        // let the next pass without doing anything.
        model->setMode(AppMode::library);
        settle(0);
        g.act(mini());
        settle(0);
        EXPECT_EQ(model->mode(), g.showsPlayer ? AppMode::player : AppMode::library);
    }
}

} // namespace
