// Timeline previews: frames of a file made with ffmpeg through the real
// transcoding service, and storyboard tiles from sheets on the loopback
// fixture server.
#include "FixtureServer.h"
#include "Library/Log.h"
#include "Shell/PreviewImages.h"
#include "TaskOutcome.h"
#include "Trelix/FFmpeg.h"
#include "TrelixServiceFramework/TrelixInterfaces.h"
#include "TrelixTestSupport.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using fixtures::FixtureServer;
using fixtures::Route;
using testing::waitForTask;

// Only the end of a line is compared, so whatever the log puts in front of the message does not
// matter. A message that was cut short does not match its full text.
int logged(const QString& text) {
    int count = 0;
    for (const QString& line : Log::tail())
        if (line.endsWith(text))
            ++count;
    return count;
}

// Each channel may be off by up to 39, because lossy video in yuv420p does not give back the exact
// colours.
bool near(QColor actual, QColor expected) {
    return std::abs(actual.red() - expected.red()) < 40 &&
           std::abs(actual.green() - expected.green()) < 40 &&
           std::abs(actual.blue() - expected.blue()) < 40;
}

class PreviewFrames : public ::testing::Test {
protected:
    // The skip leaves SetUp early with ffmpeg still null, and the test body is then not run.
    void SetUp() override {
        if (!trelix::testing::bundledService())
            GTEST_SKIP() << "the transcoding service is not built";
        ffmpeg = trelix::FFmpeg::create(trelix::TrelixInterfaces::serviceName);
    }

    // 640 × 480: red for the first five seconds, then blue for five.
    std::filesystem::path redThenBlue() {
        const auto path = folder / "red-then-blue.mp4";
        // The option -g 250 allows 250 frames between keyframes, as many as the ten seconds at 25
        // frames have. The nearest keyframe may thus be far from the asked time, and a frame taken
        // from the start instead of 8 s would be red.
        trelix::testing::runFFmpeg({"-f", "lavfi", "-i", "color=c=red:s=640x480:r=25:d=5", "-f",
                                    "lavfi", "-i", "color=c=blue:s=640x480:r=25:d=5",
                                    "-filter_complex", "[0:v][1:v]concat=n=2:v=1", "-c:v",
                                    "libx264", "-pix_fmt", "yuv420p", "-g", "250", path.string()});
        return path;
    }

    trelix::testing::TempFolder folder;
    std::shared_ptr<trelix::FFmpeg> ffmpeg;
};

TEST_F(PreviewFrames, AFrameShowsTheAskedTimeWithin320By180KeepingItsAspect) {
    const QString file = QString::fromStdString(redThenBlue().string());
    PreviewImages previews([this] { return ffmpeg; });

    const auto early = waitForTask(previews.frame(file, 1.0));
    const auto late = waitForTask(previews.frame(file, 8.0));
    ASSERT_TRUE(early);
    ASSERT_TRUE(late);
    // The height is the tighter limit: 180 / 480 = 0.375, and 640 × 0.375 = 240.
    EXPECT_EQ(early->size(), QSize(240, 180));
    EXPECT_EQ(late->size(), QSize(240, 180));
    EXPECT_TRUE(near(early->pixelColor(120, 90), Qt::red))
        << early->pixelColor(120, 90).name().toStdString();
    EXPECT_TRUE(near(late->pixelColor(120, 90), Qt::blue))
        << late->pixelColor(120, 90).name().toStdString();
    // Both frames come from one file, so they share a generator.
    EXPECT_EQ(previews.generatorCount(), 1);
}

TEST_F(PreviewFrames, ARotatedVideoComesOutUpright) {
    const auto plain = folder / "plain.mp4";
    const auto turned = folder / "turned.mp4";
    trelix::testing::runFFmpeg({"-f", "lavfi", "-i", "color=c=red:s=640x480:r=25:d=2", "-c:v",
                                "libx264", "-pix_fmt", "yuv420p", plain.string()});
    // The streams are copied without encoding, and only the rotation is added as metadata. The
    // stored frames stay 640 × 480.
    trelix::testing::runFFmpeg(
        {"-i", plain.string(), "-c", "copy", "-metadata:s:v:0", "rotate=90", turned.string()});
    PreviewImages previews([this] { return ffmpeg; });
    const auto frame = waitForTask(previews.frame(QString::fromStdString(turned.string()), 1.0));
    ASSERT_TRUE(frame);
    // Upright the video is 480 × 640, so the height sets the scale again: 180 / 640 × 480 = 135.
    // Without the turn the size would be 240 × 180.
    EXPECT_EQ(frame->size(), QSize(135, 180));
}

TEST_F(PreviewFrames, AFileThatCannotBeReadGivesNothingAndLogsNothing) {
    trelix::testing::writeFile(folder / "notes.mp4", "this is not a video");
    PreviewImages previews([this] { return ffmpeg; });
    const QStringList before = Log::tail();
    for (const std::string name : {"notes.mp4", "missing.mp4"}) {
        SCOPED_TRACE(name);
        const QString file = QString::fromStdString((folder / name).string());
        EXPECT_FALSE(waitForTask(previews.frame(file, 1.0)));
        // A second time in the same file is asked for after the failure, to show that the repeat
        // stays quiet too.
        EXPECT_FALSE(waitForTask(previews.frame(file, 2.0)));
    }
    EXPECT_EQ(Log::tail(), before);
    // Four requests for two files make two generators, so a file that cannot be read keeps its one
    // as well.
    EXPECT_EQ(previews.generatorCount(), 2);
}

// Sheets of 4 × 2 tiles of 10 × 10 pixels, each tile its own colour.
class PreviewTiles : public ::testing::Test {
protected:
    // Hues in steps of 40 run from 0 to 280 and stay below a full circle of 360, so the eight
    // colours differ. PNG keeps them exactly, which allows tests to compare pixels for equality.
    static QRgb colourOf(int index) { return QColor::fromHsv(index * 40, 255, 255).rgb(); }

    // Tiles are numbered along the rows: index 6 is column 2 of row 1, painted at (20, 10). In a
    // smaller sheet the painter clips whatever lies outside.
    static std::string sheetPng(int width = 40, int height = 20) {
        QImage sheet(width, height, QImage::Format_RGB32);
        sheet.fill(Qt::black);
        QPainter painter(&sheet);
        for (int index = 0; index < 8; ++index)
            painter.fillRect((index % 4) * 10, (index / 4) * 10, 10, 10, QColor(colourOf(index)));
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        sheet.save(&buffer, "PNG");
        return bytes.toStdString();
    }

    // With the default of one second per tile, the whole seconds asked for are the tile's index.
    Storyboard storyboard(QStringList sheets, double secondsPerTile = 1) const {
        Storyboard board;
        board.width = 10;
        board.height = 10;
        board.rows = 2;
        board.columns = 4;
        board.sheets = std::move(sheets);
        board.secondsPerTile = secondsPerTile;
        return board;
    }
    QString url(const char* path) const { return QString::fromStdString(server.url(path)); }

    // The server is declared before the previews, so it is destroyed after them and is still there
    // while they are taken down.
    FixtureServer server;
    // Storyboard tiles need no transcoding, so the provider can return null.
    PreviewImages previews{[] {
        return std::shared_ptr<trelix::FFmpeg>();
    }};
};

TEST_F(PreviewTiles, TilesOfOneSheetAskedTogetherFetchItOnceAndEachGetsItsTile) {
    server.addRoute({.path = "/sb/0.png", .body = sheetPng(), .contentType = "image/png"});
    // Slow enough that the second request comes while the first is out.
    server.addFault({.path = "/sb/0.png", .count = 1, .delaySeconds = 0.3});
    const Storyboard board = storyboard({url("/sb/0.png")});

    // Both tiles are asked for before either is waited for, which is what puts them on the same
    // fetch.
    auto first = previews.tile(board, 0.5);  // tile 0
    auto second = previews.tile(board, 6.2); // tile 6
    const auto a = waitForTask(std::move(first));
    const auto b = waitForTask(std::move(second));
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(a->size(), QSize(10, 10));
    EXPECT_EQ(a->pixel(5, 5), colourOf(0));
    EXPECT_EQ(b->pixel(5, 5), colourOf(6));
    EXPECT_EQ(server.requestsTo("/sb/0.png").size(), 1u);

    // Later tiles come from the decoded sheet.
    const auto c = waitForTask(previews.tile(board, 3.0));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->pixel(5, 5), colourOf(3));
    EXPECT_EQ(server.requestsTo("/sb/0.png").size(), 1u);
}

TEST_F(PreviewTiles, WaitersOfAFailedSheetShareItsOneFetchAndItsOneLogLine) {
    server.addRoute({.path = "/sb/gone.png", .body = "not here", .status = 404});
    server.addFault({.path = "/sb/gone.png", .count = 1, .delaySeconds = 0.3});
    const Storyboard board = storyboard({url("/sb/gone.png")});
    const QString message = QStringLiteral("storyboard sheet failed: ") + url("/sb/gone.png");

    // Tiles 0 and 5 are on the same sheet, since one sheet holds 4 × 2 = 8.
    auto first = previews.tile(board, 0);
    auto second = previews.tile(board, 5);
    EXPECT_FALSE(waitForTask(std::move(first)));
    EXPECT_FALSE(waitForTask(std::move(second)));
    EXPECT_EQ(server.requestsTo("/sb/gone.png").size(), 1u);
    EXPECT_EQ(logged(message), 1);
}

TEST_F(PreviewTiles, AJpegSheetAsTheSiteServesThem) {
    QImage sheet(40, 20, QImage::Format_RGB32);
    sheet.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(sheet.save(&buffer, "JPEG"));
    server.addRoute(
        {.path = "/sb/M0.jpg", .body = bytes.toStdString(), .contentType = "image/jpeg"});
    const auto tile = waitForTask(previews.tile(storyboard({url("/sb/M0.jpg")}), 2.0));
    ASSERT_TRUE(tile);
    // Only the size is compared, because JPEG does not keep colours exactly.
    EXPECT_EQ(tile->size(), QSize(10, 10));
}

TEST_F(PreviewTiles, ATileIsCutToTheSheetItIsOn) {
    // The sheet is smaller than the storyboard says: the last column is
    // half there, the second row not at all.
    server.addRoute(
        {.path = "/sb/small.png", .body = sheetPng(35, 10), .contentType = "image/png"});
    const Storyboard board = storyboard({url("/sb/small.png")});

    // Tile 3 begins at x 30 of a sheet 35 wide, so 5 of its 10 columns are left. Tile 5, asked for
    // further down, begins at y 10, where a sheet 10 high has ended, so there is nothing to cut.
    const auto half = waitForTask(previews.tile(board, 3.0));
    ASSERT_TRUE(half);
    EXPECT_EQ(half->size(), QSize(5, 10));
    EXPECT_EQ(half->pixel(2, 5), colourOf(3));
    EXPECT_FALSE(waitForTask(previews.tile(board, 5.0)));
}

TEST_F(PreviewTiles, AFailedSheetLogsOnceGivesNothingAndIsFetchedAgain) {
    server.addRoute({.path = "/sb/gone.png", .body = "not here", .status = 404});
    server.addRoute({.path = "/sb/empty.png", .body = "", .status = 204});
    // This one arrives with a good status and an image type, so it fails only when it is decoded.
    server.addRoute({.path = "/sb/text.png", .body = "not an image", .contentType = "image/png"});
    const std::string longPath = "/sb/" + std::string(100, 'x') + ".png";
    server.addRoute({.path = longPath, .body = "gone", .status = 410});
    struct Case {
        QString sheet;
        std::string path; // on the fixture server; empty: never reaches it
    };
    // The ways to fail are an error status, an empty answer, bytes that are no image, and
    // addresses that are not fetched over HTTP at all.
    const std::vector<Case> cases{
        {url("/sb/gone.png"), "/sb/gone.png"},
        {url("/sb/empty.png"), "/sb/empty.png"},
        {url("/sb/text.png"), "/sb/text.png"},
        {QString::fromStdString(server.url(longPath)), longPath},
        {QStringLiteral("file:///etc/passwd"), ""},
        {QStringLiteral("not a url at all"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet.toStdString());
        const QString message = QStringLiteral("storyboard sheet failed: ") + c.sheet.left(80);
        // The count from before each case is kept, so only lines added by this case are judged.
        const int before = logged(message);
        const Storyboard board = storyboard({c.sheet});
        EXPECT_FALSE(waitForTask(previews.tile(board, 0)));
        EXPECT_EQ(logged(message), before + 1);
        // The second request starts after the first has failed, so it does not join that fetch.
        // The failure is not remembered: the sheet is fetched again and a second line is logged.
        EXPECT_FALSE(waitForTask(previews.tile(board, 1)));
        EXPECT_EQ(logged(message), before + 2);
        if (!c.path.empty()) {
            EXPECT_EQ(server.requestsTo(c.path).size(), 2u);
        }
    }
    EXPECT_EQ(logged(QStringLiteral("storyboard sheet failed: ") +
                     QString::fromStdString(server.url(longPath))),
              0)
        << "the message carries at most 80 characters of the address";
}

TEST_F(PreviewTiles, NoSheetsOrNoTileLengthFetchNothing) {
    server.addRoute({.path = "/sb/0.png", .body = sheetPng(), .contentType = "image/png"});
    EXPECT_FALSE(waitForTask(previews.tile(storyboard({}), 1)));
    // A tile length of 0 gives no way to turn a time into an index, so the sheet is not fetched
    // even though the server has it.
    EXPECT_FALSE(waitForTask(previews.tile(storyboard({url("/sb/0.png")}, 0), 1)));
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace orvane
