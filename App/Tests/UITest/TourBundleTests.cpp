// "--uitour" on the built application, as a child process on the kit's fake
// engine: the start-up hands the window to the tour, whose lines are the
// only output; on the kit's sites the whole tour takes every shot of its
// list as a PNG of the size its line states, ends with its folder and
// status 0, and leaves a collection of the user's called "tour" as it was.
#include "BundleRunSupport.h"
#include "ChildProcess.h"
#include "FakeEngineBundle.h"
#include "FixtureServer.h"
#include "MediaFixtures.h"
#include "SelfTestSites.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using orvane::bundlerun::place;
using orvane::bundlerun::write;
using orvane::fixtures::ChildProcess;
using orvane::fixtures::FixtureServer;
using orvane::fixtures::MediaFixtures;
using orvane::fixtures::SelfTestSites;

const QString touredID = QStringLiteral("jNQXAC9IVRw");
const QString otherID = QStringLiteral("kitOther001");
const QString usersTour = QStringLiteral("20000000-0000-0000-0000-0000000000A1");
const std::string channelURL = "https://www.youtube.com/channel/UCkitTourChannel0000000";

// A bundle folder whose engine is the kit's fake engine.
struct FakeEngineBundle {
    FakeEngineBundle() { orvane::fixtures::writeFakeEngineBundle(path(), "app.orvane.app"); }
    std::filesystem::path path() const { return dir.path().toStdString(); }
    void catalogue(const nlohmann::ordered_json& json) const {
        orvane::fixtures::writeFakeEngineCatalogue(path(), json);
    }
    QTemporaryDir dir;
};

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The folder the shots are kept in when they are to be looked at.
QString keptShots() {
    return qEnvironmentVariable("ORVANE_TOUR_SHOTS");
}

// One sprite sheet of 5 × 5 numbered tiles, as the site's storyboards are.
std::string storyboardSheet() {
    QImage sheet(5 * 160, 5 * 90, QImage::Format_RGB32);
    QPainter painter(&sheet);
    for (int tile = 0; tile < 25; ++tile) {
        const QRect cell((tile % 5) * 160, (tile / 5) * 90, 160, 90);
        painter.fillRect(cell, QColor::fromHsv(tile * 14, 160, 200));
    }
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    sheet.save(&buffer, "PNG");
    return png.toStdString();
}

// A caption line every two seconds for the first two minutes.
nlohmann::ordered_json timedText() {
    nlohmann::ordered_json events = nlohmann::ordered_json::array();
    for (int i = 0; i < 60; ++i)
        events.push_back({{"tStartMs", i * 2000},
                          {"dDurationMs", 1900},
                          {"segs", {{{"utf8", "Caption line " + std::to_string(i + 1)}}}}});
    return {{"events", events}};
}

// The toured video on the site: a muxed file of the kit, chapters, a
// channel, automatic captions, a storyboard, comments and skip segments on
// the loopback server; a search, the channel's listing and the kit's other
// sites answered by the fake engine.
struct TourSites {
    TourSites() : media(MediaFixtures::get()), server(media.dir()), kit(server, media) {
        server.addRoute({.path = "/tour/captions",
                         .body = timedText().dump(),
                         .contentType = "application/json"});
        server.addRoute({.path = "/tour/storyboard/M0.png",
                         .body = storyboardSheet(),
                         .contentType = "image/png"});
        const QString prefix = QString::fromLatin1(
            QCryptographicHash::hash(touredID.toUtf8(), QCryptographicHash::Sha256)
                .left(2)
                .toHex());
        const nlohmann::ordered_json segments = {
            {{"videoID", touredID.toStdString()},
             {"segments",
              {{{"segment", {30.0, 45.0}}, {"category", "sponsor"}, {"UUID", "kit-segment-1"}}}}}};
        server.addRoute({.path = "/segments/api/skipSegments/" + prefix.toStdString(),
                         .body = segments.dump(),
                         .contentType = "application/json"});
        table = dir.filePath(QStringLiteral("fixtures.json")).toStdString();
        kit.writeFixtureTable(table);
    }

    nlohmann::ordered_json catalogue() const {
        const std::string base = server.baseUrl();
        const std::string file =
            base + "/" + media.item("archive_long").at("path").get<std::string>();
        nlohmann::ordered_json book = kit.catalogue();
        const nlohmann::ordered_json video = {
            {"id", touredID.toStdString()},
            {"title", "Kit tour: a video with everything"},
            {"channel", "Kit Channel"},
            {"channel_url", channelURL},
            {"duration", 596},
            {"extractor_key", "Youtube"},
            {"webpage_url", "https://www.youtube.com/watch?v=" + touredID.toStdString()},
            {"language", "en"},
            {"description", "A video of the offline kit, toured."},
            {"chapters",
             {{{"start_time", 0}, {"end_time", 120}, {"title", "Opening"}},
              {{"start_time", 120}, {"end_time", 400}, {"title", "Middle"}},
              {{"start_time", 400}, {"end_time", 596}, {"title", "Closing"}}}},
            {"automatic_captions",
             {{"en", {{{"ext", "json3"}, {"url", base + "/tour/captions?fmt=json3"}}}}}},
            {"formats",
             {{{"format_id", "sb0"},
               {"format_note", "storyboard"},
               {"ext", "mhtml"},
               {"protocol", "mhtml"},
               {"acodec", "none"},
               {"vcodec", "none"},
               {"url", base + "/tour/storyboard/M$M.png"},
               {"width", 160},
               {"height", 90},
               {"rows", 5},
               {"columns", 5},
               {"fragments", {{{"url", base + "/tour/storyboard/M0.png"}, {"duration", 596.0}}}}},
              {{"format_id", "18"},
               {"url", file},
               {"ext", "mp4"},
               {"protocol", "http"},
               {"vcodec", "avc1.4d401e"},
               {"acodec", "mp4a.40.2"}}}}};
        // Answered late, so that the shot of the video being opened finds
        // it still loading.
        book["ops"]["resolve"] = {{"result", video}, {"delay", 3}};
        nlohmann::ordered_json found = nlohmann::ordered_json::array();
        for (int i = 1; i <= 6; ++i)
            found.push_back({{"id", "kitFound00" + std::to_string(i)},
                             {"title", "Found talk " + std::to_string(i)},
                             {"channel", "Kit Channel"},
                             {"duration", 300 + i * 60}});
        book["ops"]["search"] = {{"result", {{"entries", found}}}};
        book["ops"]["list"] = {
            {"result", {{"title", "Kit Channel"}, {"channel", "Kit Channel"}, {"entries", found}}}};
        book["ops"]["comments"] = {{"result",
                                    {{"comments",
                                      {{{"id", "kit-c1"},
                                        {"text", "The part at 2:05 is the best"},
                                        {"author", "@viewer"},
                                        {"like_count", 12},
                                        {"timestamp", 1700000000}},
                                       {{"id", "kit-c2"},
                                        {"text", "Thanks for the chapters"},
                                        {"author", "@kit"},
                                        {"author_is_uploader", true},
                                        {"is_pinned", true}}}}}}};
        return book;
    }

    // The /usr/bin/env arguments that hand the run this world: the kit's
    // sites, a 1920 × 1080 screen at pixel ratio 1, no host but loopback.
    std::vector<std::string> environment(const FakeEngineBundle& bundle) const {
        const QString screen = dir.filePath(QStringLiteral("screen.json"));
        write(screen, R"({"screens": [{"name": "tour", "x": 0, "y": 0, "width": 1920,
            "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        // Under a display server the run can be kept to be looked at: it
        // then runs on the test's own platform (ORVANE_TOUR_SHOTS).
        const std::string platform = keptShots().isEmpty()
                                         ? "offscreen:configfile=" + screen.toStdString()
                                         : qEnvironmentVariable("QT_QPA_PLATFORM").toStdString();
        return {"ORVANE_BUNDLE_DIR=" + bundle.dir.path().toStdString(),
                "QT_QPA_PLATFORM=" + platform,
                "QT_SCALE_FACTOR=1",
                "ORVANE_SELFTEST_FIXTURES=" + table,
                "ORVANE_SKIP_SEGMENT_SERVICE=" + server.baseUrl() + "/segments",
                "QTWEBENGINE_CHROMIUM_FLAGS=" +
                    qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").toStdString() +
                    " \"--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1\""};
    }

    const MediaFixtures& media;
    FixtureServer server;
    SelfTestSites kit;
    QTemporaryDir dir;
    std::string table;
};

// The application's data folder of the test's places.
QString dataFolder() {
    return place("XDG_DATA_HOME", QStringLiteral("/.local/share")) + QStringLiteral("/Orvane/");
}

// The library of a user who already has a collection "tour" with a video of
// their own in it, in the form the library stores: the entries as an array.
void writeUsersLibrary() {
    const QString data = dataFolder();
    write(data + QStringLiteral("library.json"), QStringLiteral(R"([{
        "id": "%1", "meta": {"id": "%1", "title": "The user's own video",
        "channel": "Someone", "duration": 300, "chapters": [], "heatmap": []},
        "position": 12, "lastWatched": 725760000, "finished": false,
        "bookmarks": []}])")
                                                     .arg(otherID)
                                                     .toUtf8());
    write(data + QStringLiteral("collections.json"), QStringLiteral(R"({"collections": [
        {"id": "%1", "name": "tour", "videos": ["%2"], "downloadAll": false}],
        "upNext": [], "rules": {"upNextCount": 0, "removeFinished": false, "limitGB": 20,
        "quality": "compatible"}, "requested": [], "declined": []})")
                                                         .arg(usersTour, otherID)
                                                         .toUtf8());
}

// The files the library set aside because it could not read them.
QStringList setAside() {
    return QDir(dataFolder()).entryList({QStringLiteral("*.bad-*")}, QDir::Files | QDir::System);
}

// The ids of the entries library.json holds now.
QStringList storedIDs() {
    QStringList ids;
    for (const QJsonValue entry :
         QJsonDocument::fromJson(read(dataFolder() + QStringLiteral("library.json"))).array())
        ids.append(entry.toObject().value(QStringLiteral("id")).toString());
    return ids;
}

// The collections whose name is "tour" in any letter case.
std::vector<QJsonObject> tourCollections() {
    const QJsonDocument stored =
        QJsonDocument::fromJson(read(dataFolder() + QStringLiteral("collections.json")));
    std::vector<QJsonObject> found;
    for (const QJsonValue collection :
         stored.object().value(QStringLiteral("collections")).toArray())
        if (collection.toObject().value(QStringLiteral("name")).toString().toLower() ==
            QStringLiteral("tour"))
            found.push_back(collection.toObject());
    return found;
}

// The shots of one whole run on the kit: full screen asked for, a video
// that names its channel.
QStringList expectedShots() {
    QStringList shots{QStringLiteral("01-empty"),
                      QStringLiteral("02-add-videos"),
                      QStringLiteral("02-add-page"),
                      QStringLiteral("03-search"),
                      QStringLiteral("03-loading"),
                      QStringLiteral("03-tip-prev"),
                      QStringLiteral("03-tip-book"),
                      QStringLiteral("03-tip-full"),
                      QStringLiteral("08-captions"),
                      QStringLiteral("08-bookmark-here"),
                      QStringLiteral("08-bookmark-removed"),
                      QStringLiteral("08-timeline-preview"),
                      QStringLiteral("09-fullscreen-bars"),
                      QStringLiteral("09-fullscreen-video"),
                      QStringLiteral("09-after-fullscreen"),
                      QStringLiteral("10-save-popover"),
                      QStringLiteral("10-save-popover-window")};
    const QStringList repeated{
        QStringLiteral("10-library-home"),      QStringLiteral("10-library-upnext"),
        QStringLiteral("10-library-all"),       QStringLiteral("10-library-collection"),
        QStringLiteral("10-library-offline"),   QStringLiteral("10-library-devices"),
        QStringLiteral("10-library-search"),    QStringLiteral("10-library-channel"),
        QStringLiteral("10-library-list"),      QStringLiteral("04-player-chapters"),
        QStringLiteral("04-player-transcript"), QStringLiteral("04-player-notes"),
        QStringLiteral("04-player-up next"),    QStringLiteral("04-player-comments"),
        QStringLiteral("04-player-info"),       QStringLiteral("05-shortcuts"),
        QStringLiteral("06-settings-general"),  QStringLiteral("06-settings-ack")};
    shots << repeated;
    for (const QString& name : repeated)
        shots << name + QStringLiteral("-dark");
    shots << QStringLiteral("07-narrow") << QStringLiteral("07-narrow-no-panel");
    return shots;
}

} // namespace

TEST(TourOnTheBundle, StartsWithTheWindowAndPrintsOnlyItsLines) {
    FakeEngineBundle bundle;
    QTemporaryDir shots;
    const QString folder = shots.filePath(QStringLiteral("made/by/the/tour"));
    ChildProcess app({"/usr/bin/env", "ORVANE_BUNDLE_DIR=" + bundle.dir.path().toStdString(),
                      "QT_QPA_PLATFORM=offscreen", "ORVANE_TOUR_DIR=" + folder.toStdString(),
                      ORVANE_APP_PATH, "--uitour", "jNQXAC9IVRw"});
    std::vector<std::string> lines;
    while (lines.size() < 2) {
        const std::optional<std::string> line = app.readLine(60s);
        if (!line)
            break;
        lines.push_back(*line);
    }
    app.stop();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "SELFTEST tour start");
    const std::string prefix = "SELFTEST tour: 01-empty ";
    ASSERT_EQ(lines[1].rfind(prefix, 0), 0u) << lines[1];
    const QStringList size =
        QString::fromStdString(lines[1].substr(prefix.size())).split(QChar(0x00D7));
    ASSERT_EQ(size.size(), 2) << lines[1];
    QImageReader png(QDir(folder).filePath(QStringLiteral("01-empty.png")), "png");
    EXPECT_EQ(png.size(), QSize(size[0].toInt(), size[1].toInt()));
}

TEST(TourOnTheBundle, TakesEveryShotOnTheKitAndLeavesTheUsersTourCollection) {
    writeUsersLibrary();
    ASSERT_EQ(tourCollections().size(), 1u);
    const QJsonObject before = tourCollections().front();

    const TourSites sites;
    FakeEngineBundle bundle;
    bundle.catalogue(sites.catalogue());
    QTemporaryDir shots;
    const QString folder =
        keptShots().isEmpty() ? shots.filePath(QStringLiteral("tour")) : keptShots();
    std::vector<std::string> command{"/usr/bin/env"};
    for (const std::string& setting : sites.environment(bundle))
        command.push_back(setting);
    command.insert(command.end(),
                   {"ORVANE_TOUR_DIR=" + folder.toStdString(), "ORVANE_TOUR_FULLSCREEN=1",
                    ORVANE_APP_PATH, "--uitour", touredID.toStdString()});
    ChildProcess app(command);
    std::vector<std::string> lines;
    // The longest quiet stretch is the page station's pause of 22 s.
    while (const std::optional<std::string> line = app.readLine(120s))
        lines.push_back(*line);
    const int status = app.wait();
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";

    EXPECT_EQ(status, 0) << all;
    ASSERT_GE(lines.size(), 2u) << all;
    EXPECT_EQ(lines.front(), "SELFTEST tour start");
    EXPECT_EQ(lines.back(), "SELFTEST tour done: " + folder.toStdString());
    QStringList taken;
    for (const std::string& text : lines) {
        const QString line = QString::fromStdString(text);
        ASSERT_TRUE(line.startsWith(QLatin1String("SELFTEST "))) << text;
        if (!line.startsWith(QLatin1String("SELFTEST tour: ")) ||
            line.startsWith(QLatin1String("SELFTEST tour: full screen ")) ||
            line.startsWith(QLatin1String("SELFTEST tour: bars hid ")))
            continue;
        const QString rest = line.mid(15);
        const qsizetype blank = rest.lastIndexOf(QLatin1Char(' '));
        const QString name = rest.left(blank);
        const QStringList size = rest.mid(blank + 1).split(QChar(0x00D7));
        taken << name;
        ASSERT_EQ(size.size(), 2) << text;
        QImageReader png(QDir(folder).filePath(name + QStringLiteral(".png")), "png");
        EXPECT_EQ(png.format(), "png") << text;
        EXPECT_EQ(png.size(), QSize(size[0].toInt(), size[1].toInt())) << text;
    }
    EXPECT_EQ(taken, expectedShots()) << all;

    const std::vector<QJsonObject> after = tourCollections();
    ASSERT_EQ(after.size(), 1u) << "no second tour collection";
    const auto shown = [](const QJsonObject& collection) {
        return QJsonDocument(collection).toJson(QJsonDocument::Compact).toStdString();
    };
    for (const char* key : {"id", "name", "videos"})
        EXPECT_EQ(after.front().value(QLatin1String(key)), before.value(QLatin1String(key)))
            << key << ": " << shown(after.front()) << " was " << shown(before);
    // The seed was read, not set aside as unreadable: the user's video is
    // still stored, beside the toured one.
    EXPECT_EQ(setAside(), QStringList()) << "the library refused the seed";
    EXPECT_TRUE(storedIDs().contains(otherID)) << storedIDs().join(u',').toStdString();
    EXPECT_TRUE(storedIDs().contains(touredID)) << storedIDs().join(u',').toStdString();
}
