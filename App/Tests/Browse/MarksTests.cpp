// Page titles, the thumbnail's marks and the offline badge: what each shows
// for the library, the player and the download manager's state.
#include "AnimationClock.h"
#include "Browse/BrowseViews.h"
#include "Browse/LibraryPageView.h"
#include "Browse/OfflineBadge.h"
#include "Browse/Thumbnail.h"
#include "Browse/ThumbnailImages.h"
#include "BrowseFixture.h"
#include "Downloads/DownloadPhase.h"
#include "FixtureServer.h"
#include "Platform/Async/Clock.h"
#include "Player/WindowState.h"
#include "Shell/Motion.h"
#include "Shell/RollingNumber.h"
#include "TaskOutcome.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <limits>

using namespace orvane;
using namespace orvane::testing;
using namespace std::chrono_literals;

namespace {

// Stores entries, drives the player and the download queue through the fixture, and compares the
// titles, marks and badges worked out from them with literal values. ThumbnailMarks::of() and
// OfflineBadge::of() compute a value from the state at the time of the call, so the tests ask
// again after a change. The Thumbnail widget adds state of its own: it keeps the change from one
// badge to the next, which moves on as the test steps the animation time. The picture loader is
// one shared object, so a clock set on it has to be put back.
class MarksTest : public BrowseFixture {};

TEST_F(MarksTest, PageTitlesFollowTheLibraryAndTheQuery) {
    // The ampersand must come through single in a page title. The menu tests expect the same
    // character doubled.
    const QUuid films = library->createCollection(QStringLiteral("Films & Shows"));
    using Kind = LibraryPage::Kind;
    struct Case {
        LibraryPage page;
        QString query;
        QString title;
    };
    // The query is not trimmed: no text gives the plain "Search", while a single space already
    // counts as a query and is quoted as it stands. A collection id or channel address that the
    // library does not know falls back to the general word.
    const std::vector<Case> cases = {
        {LibraryPage::home(), {}, QStringLiteral("Home")},
        {LibraryPage::of(Kind::upNext), {}, QStringLiteral("Up Next")},
        {LibraryPage::of(Kind::all), {}, QStringLiteral("All Videos")},
        {LibraryPage::of(Kind::continueWatching), {}, QStringLiteral("Continue Watching")},
        {LibraryPage::of(Kind::watchLater), {}, QStringLiteral("Watch Later")},
        {LibraryPage::of(Kind::finished), {}, QStringLiteral("Finished")},
        {LibraryPage::of(Kind::offline), {}, QStringLiteral("Offline")},
        {LibraryPage::of(Kind::devices), {}, QStringLiteral("iPhone & iPad")},
        {LibraryPage::of(Kind::search), {}, QStringLiteral("Search")},
        {LibraryPage::of(Kind::search), QStringLiteral(" "),
         QStringLiteral("Results for \u201C \u201D")},
        {LibraryPage::of(Kind::search), QStringLiteral("cats "),
         QStringLiteral("Results for \u201C"
                        "cats \u201D")},
        {LibraryPage::collection(films), {}, QStringLiteral("Films & Shows")},
        {LibraryPage::collection(QUuid::createUuid()), {}, QStringLiteral("Collection")},
        {LibraryPage::channel(QStringLiteral("https://www.youtube.com/@gone")),
         {},
         QStringLiteral("Channel")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LibraryPageView::title(c.page, *library, c.query), c.title)
            << c.title.toStdString();

    // The page is built from the same id each time, so the new name has to come from a lookup in
    // the library, and a deleted collection has to end up like the unknown id in the table.
    library->rename(films, QStringLiteral("Cinema"));
    EXPECT_EQ(LibraryPageView::title(LibraryPage::collection(films), *library, {}),
              QStringLiteral("Cinema"));
    library->deleteCollection(films);
    EXPECT_EQ(LibraryPageView::title(LibraryPage::collection(films), *library, {}),
              QStringLiteral("Collection"));
    // The window's title row takes its page titles from here.
    BrowseViews::install(*browseEnv);
    // Goes through the environment, so it depends on install() having run just before.
    EXPECT_EQ(
        browseEnv->libraryPageTitle(LibraryPage::of(Kind::search), *library, QStringLiteral("x")),
        QStringLiteral("Results for “x”"));
}

TEST_F(MarksTest, ThumbnailMarksFollowTheEntryAndThePlayer) {
    // An empty length means that no length is shown, and watched is a fraction of the duration
    // from 0 to 1.
    struct Case {
        const char* name;
        double duration;
        double position;
        bool finished;
        QString length;
        double watched;
    };
    // 150 s of 100 s would be 1.5 and is held at 1. A finished video reports 0, not the 0.5 of its
    // position. 3725 s is 3600 + 120 + 5, hence 1:02:05, and half a second of it stays a tiny
    // fraction instead of being rounded to 0. With a duration of 0 there is nothing to divide by,
    // so both marks stay empty.
    const std::vector<Case> cases = {
        {"past the end", 100, 150, false, QStringLiteral("1:40"), 1.0},
        {"finished", 100, 50, true, QStringLiteral("1:40"), 0},
        {"not started", 65, 0, false, QStringLiteral("1:05"), 0},
        {"a tiny bit", 3725, 0.5, false, QStringLiteral("1:02:05"), 0.5 / 3725},
        {"unknown length", 0, 40, false, QString(), 0},
    };
    for (const Case& c : cases) {
        // The id is built from the case name, so no case picks up the position stored by another.
        const LibraryEntry entry = store(QStringLiteral("other-") + QString::fromLatin1(c.name),
                                         QStringLiteral("t"), c.duration, c.position, c.finished);
        const ThumbnailMarks marks = ThumbnailMarks::of(entry, *model, downloads.get(), *library);
        EXPECT_EQ(marks.length, c.length) << c.name;
        EXPECT_DOUBLE_EQ(marks.watched, c.watched) << c.name;
        EXPECT_FALSE(marks.playing) << c.name;
    }

    // The site's own picture wins over a stored one; other ids use theirs.
    LibraryEntry site = store(QStringLiteral("dQw4w9WgXcQ"), QStringLiteral("site"));
    // Changing the local copy is enough, because of() takes the picture address from the entry it
    // is given and not from the library's record.
    site.meta.thumbnail = QStringLiteral("https://img.example/other.jpg");
    LibraryEntry other = store(QStringLiteral("page-video"), QStringLiteral("other"));
    other.meta.thumbnail = QStringLiteral("https://img.example/own.jpg");
    // The download manager may be null here; the picture and playing marks do not need it.
    const auto siteImage = ThumbnailMarks::of(site, *model, nullptr, *library).image;
    ASSERT_TRUE(siteImage);
    EXPECT_TRUE(siteImage->path().endsWith(QStringLiteral("/vi/dQw4w9WgXcQ/mqdefault.jpg")));
    EXPECT_EQ(ThumbnailMarks::of(other, *model, nullptr, *library).image,
              QUrl(QStringLiteral("https://img.example/own.jpg")));

    loadVideo(QStringLiteral("loaded"), QStringLiteral("Loaded"));
    // This copy serves both checks below: the playing mark depends on the player's state, not on
    // anything stored in the entry.
    const LibraryEntry loaded = *library->entry(QStringLiteral("loaded"));
    // The expected word is taken from isPlaying(), so the test does not depend on whether loading
    // also starts playback. The toggle below then repeats the comparison after a change.
    EXPECT_EQ(ThumbnailMarks::of(loaded, *model, nullptr, *library).playing,
              model->isPlaying() ? QStringLiteral("Playing") : QStringLiteral("Paused"));
    model->togglePlay();
    settle();
    EXPECT_EQ(ThumbnailMarks::of(loaded, *model, nullptr, *library).playing,
              model->isPlaying() ? QStringLiteral("Playing") : QStringLiteral("Paused"));
    EXPECT_FALSE(ThumbnailMarks::of(other, *model, nullptr, *library).playing);
}

TEST_F(MarksTest, BadgeShowsRunningThenWaitingThenDownloaded) {
    store(QStringLiteral("a"), QStringLiteral("A"));
    store(QStringLiteral("b"), QStringLiteral("B"));
    store(QStringLiteral("c"), QStringLiteral("C"));
    // Works the badge out afresh at each call, so the same id can be asked for again after every
    // step of the queue.
    const auto badge = [&](const QString& id) {
        return OfflineBadge::of(id, downloads.get(), *library);
    };
    using Kind = OfflineBadge::Kind;

    EXPECT_EQ(badge(QStringLiteral("a")).kind, Kind::none);
    EXPECT_EQ(badge(QStringLiteral("a")).toolTip(), QString()) << "a hidden badge says nothing";
    EXPECT_EQ(badge(QStringLiteral("unknown")).kind, Kind::none);

    downloads->request(QStringLiteral("a"));
    downloads->request(QStringLiteral("b"));
    settleDownloads();
    // Both were requested but one job has started. This is fatal on failure because the running
    // and waiting checks below rely on that order.
    ASSERT_EQ(started, QStringList{QStringLiteral("a")});
    EXPECT_EQ(badge(QStringLiteral("a")).kind, Kind::running);
    EXPECT_EQ(badge(QStringLiteral("a")).toolTip(), QStringLiteral("Downloading"));
    EXPECT_EQ(badge(QStringLiteral("b")).kind, Kind::waiting);
    EXPECT_EQ(badge(QStringLiteral("b")).symbol(), QStringLiteral("clock"));
    EXPECT_EQ(badge(QStringLiteral("b")).toolTip(), QStringLiteral("Waiting to download"));
    EXPECT_EQ(downloadPhase(QStringLiteral("b"), downloads.get(), *library),
              DownloadPhase::waiting);

    struct Tick {
        double fraction;
        QString text;
    };
    // The percentage is cut, not rounded: 0.999 gives 99.9 and shows 99%, so 100% is kept for a
    // fraction of 1. NaN has to be caught before the conversion to a whole number, which C++
    // leaves undefined for it, and shows 0%.
    for (const Tick& tick :
         {Tick{0.42, QStringLiteral("42%")}, Tick{0.999, QStringLiteral("99%")},
          Tick{1.0, QStringLiteral("100%")},
          Tick{std::numeric_limits<double>::quiet_NaN(), QStringLiteral("0%")}}) {
        // Overwrites the running entry of a with a made-up one, which sets the fraction without
        // any data being transferred.
        downloads->setActive(QStringLiteral("a"),
                             Downloads::Active{tick.fraction, {}, nullptr, {}, nullptr});
        EXPECT_EQ(badge(QStringLiteral("a")).percentText(), tick.text) << tick.fraction;
    }

    finishJob(QStringLiteral("a"));
    EXPECT_EQ(badge(QStringLiteral("a")).kind, Kind::downloaded);
    EXPECT_EQ(badge(QStringLiteral("a")).symbol(), QStringLiteral("arrow.down.circle.fill"));
    EXPECT_EQ(badge(QStringLiteral("a")).toolTip(), QStringLiteral("Downloaded: plays offline"));
    EXPECT_EQ(downloadPhase(QStringLiteral("a"), downloads.get(), *library), DownloadPhase::done);
    EXPECT_EQ(badge(QStringLiteral("b")).kind, Kind::running) << "the queue moved on";

    // A failed download shows nothing, unless it is queued again.
    downloads->setActive(QStringLiteral("c"), Downloads::Active{0.5, {}, nullptr, {}, nullptr});
    EXPECT_EQ(badge(QStringLiteral("c")).kind, Kind::running);
    downloads->removeActive(QStringLiteral("c"));
    EXPECT_EQ(badge(QStringLiteral("c")).kind, Kind::none);
}

TEST_F(MarksTest, ThumbnailWidgetTellsItsBadgeOnlyWhileItShows) {
    const LibraryEntry entry = store(QStringLiteral("a"), QStringLiteral("A"));
    Thumbnail thumbnail(*model, *library, downloads.get());
    thumbnail.setEntry(entry);
    thumbnail.resize(320, 180);
    EXPECT_FALSE(thumbnail.marks().badge.isVisible());
    markDownloaded(QStringLiteral("a"));
    // The entry above is a copy taken before the download was recorded, so the widget is given the
    // library's current one.
    thumbnail.setEntry(*library->entry(QStringLiteral("a")));
    EXPECT_EQ(thumbnail.marks().badge.toolTip(), QStringLiteral("Downloaded: plays offline"));

    // The shared paint function draws the marks where a delegate asks.
    QImage picture(320, 180, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the comparison below needs a known background.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    // A null picture is passed, so the marks are painted without any image under them.
    Thumbnail::paint(painter, QRectF(0, 0, 320, 180), QImage(), thumbnail.marks(),
                     thumbnail.palette());
    painter.end();
    const QRectF badge = thumbnail.marks().badge.frame(QRectF(0, 0, 320, 180));
    // The picture is 320 wide, so a left edge beyond 250 puts the badge at the right. Its centre
    // is then compared with the middle of the picture, which the badge does not reach.
    EXPECT_GT(badge.left(), 250);
    EXPECT_NE(picture.pixelColor(badge.center().toPoint()), picture.pixelColor(QPoint(160, 90)))
        << "the badge is drawn in the top-trailing corner";
}

TEST_F(MarksTest, TheBadgeSpringsBetweenKindsTurnsRoundAndRollsItsPercentage) {
    // Lets the test step the animation time by hand, so a change can be looked at half-way
    // through.
    AnimationClock animations;
    const LibraryEntry entry = store(QStringLiteral("a"), QStringLiteral("A"));
    bool reduce = false;
    // The callback reads reduce by reference, so setting it later affects this same widget.
    Thumbnail thumbnail(*model, *library, downloads.get(), nullptr, [&] { return reduce; });
    thumbnail.setEntry(entry);
    thumbnail.resize(320, 180);
    thumbnail.show();
    // Gets anything that showing the widget may have started out of the way before the first
    // change is measured.
    animations.advance(1s);
    // Changing the downloads is one step and refresh() is the other, which makes the widget
    // compare its old badge with the new state.
    const auto run = [&](double fraction) {
        downloads->setActive(QStringLiteral("a"),
                             Downloads::Active{fraction, {}, nullptr, {}, nullptr});
        thumbnail.refresh();
    };
    using Kind = OfflineBadge::Kind;

    run(0.42);
    EXPECT_EQ(thumbnail.marks().badge.kind, Kind::running) << "the badge is new at once";
    // from is the badge being left and is null when no change is playing, so it is checked before
    // it is read. marks() already holds the new badge while progress is still 0.
    ASSERT_NE(thumbnail.badgeChange().from, nullptr);
    EXPECT_EQ(thumbnail.badgeChange().from->kind, Kind::none);
    EXPECT_EQ(thumbnail.badgeChange().progress, 0);
    const MotionAnimation& bouncy = Motion::bouncy();
    animations.advance(bouncy.duration / 2);
    // Half of the time is not half of the way: the expected value is where the spring's own curve
    // stands at 0.5.
    EXPECT_NEAR(thumbnail.badgeChange().progress, bouncy.curve.valueForProgress(0.5), 0.03);
    animations.advance(1s);
    EXPECT_EQ(thumbnail.badgeChange().from, nullptr);

    run(0.45);
    // The same pointer is read again after the clock moves on, and shows 42 and then 45.
    const NumberRoll* percent = thumbnail.badgeChange().percent;
    ASSERT_NE(percent, nullptr);
    EXPECT_TRUE(percent->isRunning()) << "within a kind the percentage rolls";
    EXPECT_EQ(thumbnail.badgeChange().from, nullptr) << "and nothing springs";
    EXPECT_EQ(percent->shown(), 42);
    animations.advance(1s);
    EXPECT_EQ(percent->shown(), 45);

    // Gone and back while it goes: the change turns round.
    downloads->removeActive(QStringLiteral("a"));
    thumbnail.refresh();
    EXPECT_EQ(thumbnail.marks().badge.kind, Kind::none);
    animations.advance(80ms);
    const double going = thumbnail.badgeChange().progress;
    // The change must have got well under way, or turning it round would prove little.
    ASSERT_GT(going, 0.2);
    run(0.45);
    // The way back starts at the mirrored point: a badge that was 0.3 gone comes back from 0.7,
    // which looks the same.
    EXPECT_NEAR(thumbnail.badgeChange().progress, 1 - going, 1e-9) << "no jump";
    animations.advance(1s);

    // Under Reduce Motion the change is the fade of 0.18 s; the running
    // entry dropped and the download recorded in one go play as one change.
    reduce = true;
    downloads->removeActive(QStringLiteral("a"));
    thumbnail.refresh();
    // No animation time passes between the two updates. If the moment without a badge counted,
    // from would be of kind none here.
    markDownloaded(QStringLiteral("a"));
    thumbnail.setEntry(*library->entry(QStringLiteral("a")));
    EXPECT_EQ(thumbnail.marks().badge.kind, Kind::downloaded);
    ASSERT_NE(thumbnail.badgeChange().from, nullptr);
    EXPECT_EQ(thumbnail.badgeChange().from->kind, Kind::running);
    // 90 ms is half of the 180 ms fade, so progress should be close to 0.5.
    animations.advance(90ms);
    EXPECT_NEAR(thumbnail.badgeChange().progress, 0.5, 0.05);
    EXPECT_TRUE(thumbnail.badgeChange().reduced);
}

TEST_F(MarksTest, TheDownloadMarkGrowsFromHalfItsSizeUnlessMotionIsReduced) {
    OfflineBadge none;
    OfflineBadge downloaded;
    downloaded.kind = OfflineBadge::Kind::downloaded;
    const QRectF picture(0, 0, 320, 180);
    // How many pixels of the mark are lit half-way through its coming in.
    const auto lit = [&](bool reduced) {
        QImage image(320, 180, QImage::Format_ARGB32_Premultiplied);
        // Black has a lightness of 0, so what passes the threshold of 30 below was painted by the
        // mark.
        image.fill(Qt::black);
        QPainter painter(&image);
        downloaded.paint(painter, picture, {.from = &none, .progress = 0.5, .reduced = reduced});
        painter.end();
        int count = 0;
        // Rounds the frame outwards to whole pixels, so that its edges are counted too. bottom()
        // and right() of a QRect are the last pixels inside it, hence the <= in the loops.
        const QRect frame = downloaded.frame(picture).toAlignedRect();
        for (int y = frame.top(); y <= frame.bottom(); ++y)
            for (int x = frame.left(); x <= frame.right(); ++x)
                count += image.pixelColor(x, y).lightness() > 30 ? 1 : 0;
        return count;
    };
    const int full = lit(true);
    const int grown = lit(false);
    EXPECT_GT(full, 20);
    // Needed beside the ratio below, which would also hold if nothing at all were drawn in the
    // growing case.
    EXPECT_GT(grown, 5);
    // Growing from 0.5 to 1, the mark is 0.75 of its size at the half-way point and covers about
    // 0.75 × 0.75 = 0.56 of the area. The full mark should thus light about 1.8 times as many
    // pixels; 1.3 leaves room for soft edges.
    EXPECT_GT(full, grown * 13 / 10) << "three quarters of its size half-way in";
}

TEST_F(MarksTest, PicturesLoadOnlyOverTheWeb) {
    ThumbnailImages& images = ThumbnailImages::shared();
    for (const QString& address :
         {QStringLiteral("file:///etc/hostname"), QStringLiteral("ftp://host/x.jpg"),
          QStringLiteral("data:image/png;base64,AAAA")}) {
        const QUrl url(address);
        // A null image alone would not tell a refused address from one still being fetched, so
        // isLoading() is asked as well.
        EXPECT_TRUE(images.image(url).isNull()) << address.toStdString();
        EXPECT_FALSE(images.isLoading(url)) << address.toStdString() << " is never fetched";
    }
    const QUrl web(QStringLiteral("http://127.0.0.1:9/none.jpg"));
    EXPECT_TRUE(images.image(web).isNull());
    // The fetch may already have failed by now, so either state shows that it was tried.
    EXPECT_TRUE(images.isLoading(web) || images.hasFailed(web)) << "a web address is fetched";
}

TEST_F(MarksTest, AFailedPictureIsTriedAgainAfterAMinute) {
    ThumbnailImages& images = ThumbnailImages::shared();
    VirtualClock pictures;
    // The wait before a retry is measured on this clock, so the minute passes without real
    // waiting. The fetches themselves run in real time, which is why they are waited for.
    images.setClock(pictures);
    // A picture the server does not have: each fetch fails, and the server
    // counts them (a fetch may fail before image() returns).
    fixtures::FixtureServer server;
    server.addRoute({.path = "/missing.jpg", .body = "no picture", .status = 404});
    const QUrl url(QString::fromStdString(server.url("/missing.jpg")));
    EXPECT_TRUE(images.image(url).isNull());
    ASSERT_TRUE(orvane::testing::waitUntil([&] { return images.hasFailed(url); }));
    pictures.advance(std::chrono::seconds(59));
    // A retry is started by asking for the picture, so image() is called again after each advance.
    // The steps of 59 s and 2 s land on either side of the minute.
    images.image(url);
    EXPECT_FALSE(images.isLoading(url)) << "not again within the minute";
    pictures.advance(std::chrono::seconds(2));
    images.image(url);
    // Counts requests at the server because a quick failure could be over before isLoading() is
    // looked at.
    ASSERT_TRUE(orvane::testing::waitUntil([&] { return server.requests().size() == 2; }))
        << "fetched again";
    // The server sees a request before the loader has its answer, so the second failure is awaited
    // before the final count.
    ASSERT_TRUE(orvane::testing::waitUntil(
        [&] { return !images.isLoading(url) && images.hasFailed(url); }));
    EXPECT_EQ(server.requests().size(), 2u);
    // The shared loader outlives this test and the virtual clock does not.
    images.setClock(Clock::system());
}

} // namespace
