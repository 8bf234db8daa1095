// The timelines under a real pointer (QTest events on the offscreen
// platform): hover, click and drag seeking, the bubble and its label, the
// forced hover of the tour, seek previews from storyboard sheets on the
// loopback server and from a downloaded file made with ffmpeg, the live
// timeline, the live readout and the chapter label.
#include "FixtureServer.h"
#include "MediaFixtures.h"
#include "PlayerScreen/ChapterLabel.h"
#include "PlayerScreen/LiveReadout.h"
#include "PlayerScreen/LiveTimeline.h"
#include "PlayerScreen/PlayerTimeline.h"
#include "PlayerScreen/Timeline.h"
#include "PlayerScreen/TimelineBubble.h"
#include "PlayerScreen/TimelineCanvas.h"
#include "PlayerScreen/TimelineLabel.h"
#include "ScreenFixture.h"
#include "Shell/HoverTipDebug.h"
#include "Shell/PreviewImages.h"
#include "TaskOutcome.h"
#include "Trelix/FFmpeg.h"
#include "TrelixServiceFramework/TrelixInterfaces.h"
#include "TrelixTestSupport.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvane::testing {
namespace {

using namespace std::chrono_literals;
using fixtures::FixtureServer;

// The default size is that of one storyboard tile in openStoryboarded, so a sheet holds a single
// tile. PNG loses nothing, which lets the tests compare pixels for equality.
std::string solidPng(QColor colour, QSize size = {48, 27}) {
    QImage sheet(size, QImage::Format_RGB32);
    sheet.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    sheet.save(&buffer, "PNG");
    return bytes.toStdString();
}

class TimelineTest : public ScreenFixture {
protected:
    ~TimelineTest() override {
        // The forced hover is shared by the whole process, so a value left behind would reach the
        // next test's timeline.
        HoverTipDebug::shared().setTimelineHover(std::nullopt);
        // The views go before the provider and the server they use.
        window.reset();
        // Runs while the server and the provider still exist, as members are destroyed after this
        // body.
        settle(0);
    }

    // The player's timeline 800 wide, with room above it for the bubble.
    PlayerTimeline& makeTimeline(int width = 800) {
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        // The timeline starts 150 down in a 300 high column, which leaves the bubble its room.
        // With the default width and a video of 800 s, one pixel is one second.
        layout->addSpacing(150);
        player = new PlayerTimeline(*env, counting(), column);
        player->setFixedHeight(54);
        layout->addWidget(player);
        layout->addStretch();
        host(*column, {width, 300});
        return *player;
    }
    // Looked up on every call and not kept, because the player's timeline swaps this widget for
    // the live one when a live video opens.
    Timeline& timeline() const { return *find<Timeline>(*player, QStringLiteral("timeline")); }

    // The real provider, with every call written down.
    PreviewSource counting() {
        // Both calls are noted before they are passed on, so the lists count what the timeline
        // asked for, also when the provider answers from its cache. The functions hold this
        // fixture, which is one more reason for the views to go first.
        return {[this](QString file, double seconds) {
                    frameCalls.push_back(seconds);
                    return previews.frame(std::move(file), seconds);
                },
                [this](Storyboard storyboard, double seconds) {
                    tileCalls.push_back(seconds);
                    return previews.tile(std::move(storyboard), seconds);
                }};
    }

    // The pointer moves over the target with no button down.
    void hover(QWidget& target, int x) {
        // The event carries both local and global positions, as a real one would, and sendEvent
        // handles it before returning; settle then lets the work it started run.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 34), target.mapToGlobal(QPointF(x, 34)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &move);
        settle();
    }
    void leave(QWidget& target) {
        QEvent left(QEvent::Leave);
        QApplication::sendEvent(&target, &left);
        settle();
    }
    // The bubble's centre and the label's centre, in the timeline's coordinates.
    QPoint labelCentre() const {
        // The bubble must be showing, as the pointer is not checked here. It is a child of the
        // window and not of the timeline, so both places are mapped to the window and subtracted.
        const TimelineBubble* bubble = timeline().bubble();
        const auto* label = bubble->findChild<TimelineLabel*>(QStringLiteral("timelineHoverLabel"));
        return label->mapTo(window.get(), label->rect().center()) -
               timeline().mapTo(window.get(), QPoint(0, 0));
    }

    void store(LibraryEntry entry) {
        StreamRef stream;
        stream.url = QStringLiteral("https://media.example/") + entry.id + QStringLiteral(".mp4");
        // The stream has an hour left on the fixture's clock, far more than the tests advance it.
        stream.expires = clock.now().addingSeconds(3600);
        entry.stream = stream;
        library->upsert(entry);
    }
    void openEntry(const QString& id) {
        // The task is held until the wait is over. A failed ASSERT here leaves this helper only,
        // and the calling test goes on.
        auto opening = model->open(id);
        ASSERT_TRUE(waitUntil([&] { return model->entryID() == id && model->meta(); }));
        settle();
    }
    // A video with its storyboard: one sheet per 10-second tile, red, green, blue, …
    void openStoryboarded(const QString& id, int tiles = 4) {
        // Tile n covers the seconds from 10n up to 10n + 10, so second 12 is green, 21 is blue and
        // 35 is yellow. The default four tiles reach 40 s of the 800 s video, and the tests hover
        // within that part.
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta};
        Storyboard board;
        board.width = 48;
        board.height = 27;
        board.rows = 1;
        board.columns = 1;
        board.secondsPerTile = 10;
        for (int index = 0; index < tiles; ++index) {
            const std::string path = "/sb/" + std::to_string(index) + ".png";
            server.addRoute(
                {.path = path, .body = solidPng(colours[index % 5]), .contentType = "image/png"});
            board.sheets << QString::fromStdString(server.url(path));
        }
        LibraryEntry entry = LibraryEntry::create(id, video(id, 800), clock.now());
        entry.storyboard = board;
        store(entry);
        openEntry(id);
    }
    // Reads the middle of a 48 × 27 tile, away from its edges; there must be a preview to read.
    QRgb previewColour() const { return timeline().preview()->pixel(24, 13); }

    // The server is declared before the provider that loads from it, so it is destroyed after it.
    FixtureServer server;
    // No transcoder is given here, as storyboard tiles do not need one; DownloadedTimelineTest
    // sets a real one.
    PreviewImages previews{[] {
        return std::shared_ptr<trelix::FFmpeg>();
    }};
    std::vector<double> frameCalls;
    std::vector<double> tileCalls;
    // Not owned: it belongs to the column made in makeTimeline.
    PlayerTimeline* player = nullptr;
};

TEST_F(TimelineTest, HoveringShowsTimeAndChapterInABubbleClampedAtBothEnds) {
    VideoMeta meta = video(QStringLiteral("timelineAb1"), 800);
    meta.chapters = {Chapter{100, 400, QStringLiteral("Results")},
                     Chapter{400, 800, QStringLiteral("End")}};
    open(meta);
    makeTimeline();
    EXPECT_FALSE(timeline().bubble());
    struct Case {
        int x;
        QString label;
        int centre;
    };
    // The centre is kept 98 away from either end of the 800 wide bar, so 3 becomes 98 and 797
    // becomes 800 − 98 = 702, while 250 stays. The text still names the pointer's own second: 797
    // s is 13:17.
    const Case cases[] = {
        {3, "0:03", 98}, // before the first chapter: the time alone
        {250, "4:10 · Results", 250},
        {797, "13:17 · End", 702},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        hover(timeline(), c.x);
        ASSERT_TRUE(timeline().bubble());
        EXPECT_EQ(timeline().hoverX(), c.x);
        EXPECT_EQ(timeline().canvas().hoverX(), c.x);
        EXPECT_EQ(timeline().bubble()->text(), c.label);
        EXPECT_EQ(timeline().bubble()->centreX(), c.centre);
        EXPECT_NEAR(labelCentre().x(), c.centre, 1);
        EXPECT_NEAR(labelCentre().y(), 6, 1);
        // The bubble takes no clicks and is not clipped by the timeline.
        EXPECT_TRUE(timeline().bubble()->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_EQ(timeline().bubble()->parentWidget(), window.get());
    }
    EXPECT_TRUE(fake->seeks.empty()) << "hovering never seeks";
    leave(timeline());
    EXPECT_FALSE(timeline().hoverX());
    EXPECT_FALSE(timeline().bubble());
    // The widget still exists and is merely hidden; the timeline's own accessor gives null in that
    // state.
    EXPECT_FALSE(find<TimelineBubble>(*window, QStringLiteral("timelineBubble"))->isVisible());

    // Hidden under the pointer (full-screen controls fading out) counts as left.
    hover(timeline(), 400);
    ASSERT_TRUE(timeline().bubble());
    // No Leave event is sent here, so hiding by itself has to clear the hover.
    player->hide();
    settle();
    EXPECT_FALSE(timeline().hoverX());
    EXPECT_FALSE(find<TimelineBubble>(*window, QStringLiteral("timelineBubble"))->isVisible());
}

TEST_F(TimelineTest, AClickSeeksAtOnceAndADragSeeksOnEveryMove) {
    open(video(QStringLiteral("timelineSk1"), 800));
    makeTimeline();
    // Only a press, with no release: the seek has to come from the press, before the event loop
    // runs again.
    QTest::mousePress(&timeline(), Qt::LeftButton, {}, QPoint(400, 34));
    ASSERT_EQ(fake->seeks.size(), 1u);
    EXPECT_EQ(fake->seeks.back().seconds, 400);
    EXPECT_TRUE(fake->seeks.back().exact);
    EXPECT_EQ(timeline().hoverX(), 400);
    // The player has not reported a position yet, so the model must take over the target by
    // itself.
    EXPECT_EQ(model->currentTime(), 400);
    for (const int x : {420, 500, 900}) {
        // A drag is a move event with no button of its own but with the left one listed as held
        // down.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 34), timeline().mapToGlobal(QPointF(x, 34)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&timeline(), &move);
    }
    // The release adds no seek of its own: the press and three moves account for all four entries
    // below.
    QTest::mouseRelease(&timeline(), Qt::LeftButton, {}, QPoint(800, 34));
    std::vector<double> seconds;
    for (const auto& seek : fake->seeks)
        seconds.push_back(seek.seconds);
    // Past the end the position is clamped to the bar, and the model keeps
    // half a second before the end.
    EXPECT_EQ(seconds, (std::vector<double>{400, 420, 500, 799.5}));
    EXPECT_EQ(timeline().hoverX(), 800) << "the hover stays until the pointer leaves";
}

TEST_F(TimelineTest, TheToursForcedHoverShowsTheBubbleOnlyWhenItChanges) {
    open(video(QStringLiteral("timelineFo1"), 800));
    HoverTipDebug::shared().setTimelineHover(0.5);
    makeTimeline();
    EXPECT_FALSE(timeline().hoverX()) << "a value set before the timeline is not a change";
    // The value is a share of the width: 0.25 of 800 pixels is 200, which on this bar is 200 s, or
    // 3:20.
    HoverTipDebug::shared().setTimelineHover(0.25);
    settle();
    EXPECT_EQ(timeline().hoverX(), 200);
    ASSERT_TRUE(timeline().bubble());
    EXPECT_EQ(timeline().bubble()->text(), QStringLiteral("3:20"));
    HoverTipDebug::shared().setTimelineHover(std::nullopt);
    settle();
    EXPECT_FALSE(timeline().hoverX());
}

TEST_F(TimelineTest, StoryboardTilesLoadOncePerTileAndClearWhenThePointerLeaves) {
    openStoryboarded(QStringLiteral("timelineSb1"));
    makeTimeline();
    // 1 pixel is 1 second on this bar; moving within 12…19 s keeps the tile.
    for (const int x : {12, 15, 19}) {
        hover(timeline(), x);
        ASSERT_TRUE(waitUntil([&] { return timeline().preview().has_value(); }));
    }
    // 12, 15 and 19 all give tile 1, so the one call carries the second at which the tile was
    // entered.
    EXPECT_EQ(tileCalls, std::vector<double>{12});
    EXPECT_EQ(previewColour(), QColor(Qt::green).rgb());
    EXPECT_EQ(timeline().bubble()->preview()->pixel(24, 13), QColor(Qt::green).rgb());
    hover(timeline(), 21);
    // Waits for the colour and not just for a picture, since a green tile still on show would
    // satisfy that too early.
    ASSERT_TRUE(waitUntil([&] { return previewColour() == QColor(Qt::blue).rgb(); }));
    EXPECT_EQ(tileCalls, (std::vector<double>{12, 21}));

    leave(timeline());
    EXPECT_FALSE(timeline().preview());
    // Coming back to the same tile loads it again (from the provider's cache).
    hover(timeline(), 22);
    ASSERT_TRUE(waitUntil([&] { return timeline().preview().has_value(); }));
    EXPECT_EQ(tileCalls, (std::vector<double>{12, 21, 22}));
    // The provider was asked for this tile twice, at 21 and at 22, yet the server saw a single
    // request.
    EXPECT_EQ(server.requestsTo("/sb/2.png").size(), 1u);
}

TEST_F(TimelineTest, ASheetThatArrivesAfterTheKeyMovedOnIsNeverShown) {
    openStoryboarded(QStringLiteral("timelineSl1"));
    // The fault is used up by one request, so this sheet comes half a second late once.
    server.addFault({.path = "/sb/0.png", .count = 1, .delaySeconds = 0.5});
    makeTimeline();
    hover(timeline(), 5);  // the slow red sheet
    hover(timeline(), 35); // the yellow one, fast
    ASSERT_TRUE(waitUntil([&] { return timeline().preview().has_value(); }));
    EXPECT_EQ(previewColour(), QColor(Qt::yellow).rgb());
    // The check below says that nothing changed, so it means something only after the late answer
    // has gone out. The pause that follows gives the client time to receive it and, were it wrong,
    // to show it.
    ASSERT_TRUE(waitUntil([&] {
        return !server.requestsTo("/sb/0.png").empty() &&
               server.requestsTo("/sb/0.png")[0].finished;
    }));
    settle(200);
    EXPECT_EQ(previewColour(), QColor(Qt::yellow).rgb()) << "the late red sheet replaced it";

    // A slow sheet whose pointer has left stays away.
    server.addFault({.path = "/sb/1.png", .count = 1, .delaySeconds = 0.5});
    hover(timeline(), 15);
    leave(timeline());
    ASSERT_TRUE(waitUntil([&] {
        return !server.requestsTo("/sb/1.png").empty() &&
               server.requestsTo("/sb/1.png")[0].finished;
    }));
    settle(200);
    EXPECT_FALSE(timeline().preview());
    EXPECT_FALSE(timeline().bubble());
}

TEST_F(TimelineTest, AVideoWithoutStoryboardOrDownloadAsksForNoPicture) {
    open(video(QStringLiteral("timelineNo1"), 800));
    makeTimeline();
    hover(timeline(), 100);
    // Leaves time for a request to turn up, so that the empty lists below prove something.
    settle(100);
    EXPECT_TRUE(tileCalls.empty());
    EXPECT_TRUE(frameCalls.empty());
    EXPECT_FALSE(timeline().preview());
    EXPECT_TRUE(timeline().bubble());
}

TEST(PreviewKey, OnePerTwoSecondStepOfAFileElseOnePerTile) {
    Storyboard board;
    board.secondsPerTile = 10;
    // The tile length is left unset here, which gives no key: there is no step to divide by.
    Storyboard flat;
    struct Case {
        std::optional<double> hover;
        double width;
        bool downloaded;
        std::optional<Storyboard> storyboard;
        std::int64_t key;
    };
    // A file counts in steps of 2 s and comes before the storyboard: 100 s gives 50 even with the
    // board present, 101.9 s is still 50 and 102 s is 51. Without a file 199 s falls in tile 19 of
    // 10 s each. No hover, no width or no usable storyboard gives −1.
    const Case cases[] = {
        {std::nullopt, 800, true, board, -1}, {100.0, 0, true, board, -1},
        {100.0, 800, true, board, 50},        {101.9, 800, true, std::nullopt, 50},
        {102.0, 800, true, std::nullopt, 51}, {199.0, 800, false, board, 19},
        {100.0, 800, false, flat, -1},        {100.0, 800, false, std::nullopt, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hover.value_or(-1));
        EXPECT_EQ(previewKey(c.hover, c.width, 800, c.downloaded, c.storyboard), c.key);
    }
}

// Runs the timeline on a downloaded file with a real transcoder, so previews come as frames of the
// file; the wait before a frame is measured on the fixture's clock.
class DownloadedTimelineTest : public TimelineTest {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so the tests may count on the
        // transcoder.
        if (!trelix::testing::bundledService())
            GTEST_SKIP() << "the transcoding service is not built";
        ffmpeg = trelix::FFmpeg::create(trelix::TrelixInterfaces::serviceName);
        // Takes the place of the empty transcoder before any hover can ask for a frame.
        previews.setTranscoder([this] { return ffmpeg; });
        const QString file =
            QString::fromStdString(fixtures::MediaFixtures::get().path("progressive").string());
        const QString id = QStringLiteral("timelineDl1");
        // The length of 8 s given here sets the scale of the bar: 800 pixels / 8 s is 100 pixels a
        // second, so pixel 300 is 3 s. The test stays at 3.5 s or below.
        LibraryEntry entry = LibraryEntry::create(id, video(id, 8), clock.now());
        entry.download = DownloadInfo{file, DownloadQuality::compatible, 1000, clock.now()};
        store(entry);
        openEntry(id);
    }
    std::shared_ptr<trelix::FFmpeg> ffmpeg;
};

TEST_F(DownloadedTimelineTest, AFrameIsAskedForOnly60MillisecondsAfterTheStepWasEntered) {
    makeTimeline(800);     // 100 pixels a second of the 4-second file
    hover(timeline(), 30); // 0.3 s: step 0
    advance(30ms);
    hover(timeline(), 300); // 3 s: step 1, before the first wait ended
    // 60 ms have now passed since the first hover but 30 ms since step 1 was entered, so a wait
    // that did not start again would show here.
    advance(30ms);
    EXPECT_TRUE(frameCalls.empty()) << "the passed-through step asked for a frame";
    // This makes 61 ms in step 1, just past the wait, and the one call asks for the pointer's
    // second, 3.
    advance(31ms);
    EXPECT_EQ(frameCalls, std::vector<double>{3});
    ASSERT_TRUE(waitUntil([&] { return timeline().preview().has_value(); }));
    EXPECT_EQ(timeline().preview()->size(), QSize(320, 180));

    // Moving within the step costs nothing; leaving early asks for nothing.
    hover(timeline(), 350);
    // 350 is 3.5 s, still step 1 (2 to 4 s), so even a wait longer than 60 ms brings no second
    // call.
    advance(100ms);
    EXPECT_EQ(frameCalls.size(), 1u);
    hover(timeline(), 50);
    // Step 0 is left after 30 of its 60 ms, so its pending request has to be dropped with the
    // hover.
    advance(30ms);
    leave(timeline());
    advance(100ms);
    EXPECT_EQ(frameCalls.size(), 1u);
    EXPECT_FALSE(timeline().preview());
}

class LiveTimelineTest : public TimelineTest {
protected:
    void openLive(Player::Range window, double position) {
        const QString id = QStringLiteral("timelineLv1");
        LibraryEntry entry = LibraryEntry::create(id, video(id, 0), clock.now());
        entry.live = true;
        store(entry);
        openEntry(id);
        // The window is set before the tick, so that the model already finds it when the position
        // is reported.
        fake->seekable = window;
        fake->tick(position);
        settle();
    }
    LiveTimeline& live() const {
        return *find<LiveTimeline>(*player, QStringLiteral("liveTimeline"));
    }
    QString hoverLabel() const {
        auto* label = find<QLabel>(live(), QStringLiteral("liveHoverLabel"));
        // A hidden label reads as empty, so one comparison covers both its text and whether it
        // shows.
        return label->isVisible() ? label->text() : QString();
    }
    QString windowLine() const {
        return find<QLabel>(live(), QStringLiteral("liveWindowLine"))->text();
    }
};

TEST_F(LiveTimelineTest, TheLabelSaysHowFarBehindLiveAndClicksSeekInTheWindow) {
    // The timeline is built before the live video opens, so the test also sees the ordinary bar
    // being replaced.
    makeTimeline(300);
    EXPECT_TRUE(find<Timeline>(*player, QStringLiteral("timeline")));
    openLive(Player::Range{1000, 1300}, 1290); // 1 pixel a second
    ASSERT_TRUE(find<LiveTimeline>(*player, QStringLiteral("liveTimeline")));
    EXPECT_FALSE(find<Timeline>(*player, QStringLiteral("timeline")));
    struct Case {
        int x;
        QString label;
    };
    // On this bar the distance behind live is 300 − x seconds: 286 is 14 s behind and still counts
    // as live, 285 is 15 s behind and gets a time, and 0 is the full 300 s.
    for (const Case& c : {Case{290, "Live"}, Case{286, "Live"}, Case{285, "−0:15"},
                          Case{210, "−1:30"}, Case{0, "−5:00"}}) {
        SCOPED_TRACE(c.x);
        hover(live(), c.x);
        EXPECT_EQ(hoverLabel(), c.label);
    }
    EXPECT_EQ(windowLine(), QStringLiteral("You can go back 5m"));
    QTest::mouseClick(&live(), Qt::LeftButton, {}, QPoint(150, 34));
    ASSERT_FALSE(fake->seeks.empty());
    // The window's start plus the pixel: 1000 + 150.
    EXPECT_EQ(fake->seeks.back().seconds, 1150);
    leave(live());
    EXPECT_EQ(hoverLabel(), QString());

    // A window of two minutes or less is not mentioned.
    fake->seekable = Player::Range{1100, 1220};
    fake->tick(1200);
    settle();
    // 1220 − 1100 is exactly 120 s, so the limit itself is left out as well.
    EXPECT_EQ(windowLine(), QString());
    EXPECT_EQ(LiveTimeline::windowText(7500), QStringLiteral("You can go back 2h 5m"));
}

TEST_F(LiveTimelineTest, TheReadoutOffersToGoLiveFromFifteenSecondsBehind) {
    openLive(Player::Range{0, 100}, 85.1);
    LiveReadout readout(*env);
    host(readout, {300, 40});
    auto* button = find<QToolButton>(readout, QStringLiteral("goLive"));
    auto* behind = find<QLabel>(readout, QStringLiteral("liveBehind"));
    // 100 − 85.1 is not exact in binary, hence the tolerance; 100 − 85 below is, and there the
    // limit of 15 must be met exactly.
    EXPECT_NEAR(model->behindLive(), 14.9, 1e-9);
    EXPECT_EQ(button->text(), QStringLiteral("LIVE"));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(tip(*button), QStringLiteral("Watching live"));
    EXPECT_EQ(readout.dotColor(), canvasColor(CanvasColor::red, readout.palette()));
    EXPECT_FALSE(behind->isVisible());

    fake->tick(85);
    settle();
    EXPECT_EQ(model->behindLive(), 15);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(tip(*button), QStringLiteral("Jump to live"));
    EXPECT_EQ(readout.dotColor(), canvasColor(CanvasColor::secondary, readout.palette()));
    EXPECT_TRUE(behind->isVisible());
    EXPECT_EQ(behind->text(), QStringLiteral("−0:15"));
    // Emptied so that the seek found below can only come from the click.
    fake->seeks.clear();
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    ASSERT_FALSE(fake->seeks.empty()) << "go live seeks to the edge";
    EXPECT_EQ(fake->seeks.back().seconds, 100);
    // The player arrives at the edge.
    fake->completeSeeks();
    // Half a second behind the edge is well under 15 s, so the readout returns to its live state
    // without having to be at the edge exactly.
    fake->tick(99.5);
    settle();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(behind->isVisible());
}

class ChapterLabelTest : public ScreenFixture {};

TEST_F(ChapterLabelTest, ShowsThePlayedChapterWhileRoomyAndKeepsItsTipWhenSqueezed) {
    VideoMeta meta = video(QStringLiteral("chapterLb01"), 600);
    meta.chapters = {Chapter{60, 300, QStringLiteral("The long middle part")}};
    open(meta);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    auto* label = new ChapterLabel(*env, row);
    // The label has the stretch and takes what the neighbour leaves, which is how the test sets
    // its width later.
    layout->addWidget(label, 1);
    auto* neighbour = new QWidget(row);
    layout->addWidget(neighbour);
    host(*row, {500, 30});
    EXPECT_EQ(label->title(), QString()) << "before the first chapter";
    EXPECT_EQ(tip(*label), QString());

    fake->tick(100);
    settle();
    EXPECT_EQ(label->title(), QStringLiteral("The long middle part"));
    EXPECT_EQ(label->shownText(), label->title());
    EXPECT_EQ(tip(*label), label->title());

    // The neighbour takes the room first; below 70 the text goes, the tip stays.
    for (const int rest : {69, 70}) {
        SCOPED_TRACE(rest);
        // Solves the row for the label: 500 less the wanted rest, the spacing and both margins.
        // The last two are read from the layout because they depend on the style.
        neighbour->setFixedWidth(500 - rest - layout->spacing() - layout->contentsMargins().left() -
                                 layout->contentsMargins().right());
        settle();
        EXPECT_EQ(label->width(), rest);
        EXPECT_EQ(label->shownText().isEmpty(), rest < 70);
        EXPECT_EQ(tip(*label), QStringLiteral("The long middle part"));
    }
}

} // namespace
} // namespace orvane::testing
