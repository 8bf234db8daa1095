#include "UITestWorld.h"

#include "FakeEngineBundle.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <filesystem>
#include <gtest/gtest.h>

namespace orvane {

namespace {

// One screen of 1920 × 1080 for the offscreen platform (its "configfile").
constexpr const char* screens = R"({"screens": [{"name": "uitest", "x": 0, "y": 0,
    "width": 1920, "height": 1080, "dpi": 96, "dpr": 1}]})";

// The address at which the server serves one of the generated media items.
std::string mediaUrl(const fixtures::FixtureServer& server, const fixtures::MediaFixtures& media,
                     const char* item) {
    // Built as QStrings: g++ 12 warns falsely on std::string concatenations.
    const QString relative =
        QString::fromStdString(std::filesystem::relative(media.path(item), media.dir()).string());
    // The server serves the media folder as its root, so the path below that folder is also the
    // path in the address: a file at sub/clip.mp4 is found at the base address plus /sub/clip.mp4.
    return (QString::fromStdString(server.baseUrl()) + QLatin1Char('/') + relative).toStdString();
}

} // namespace

std::string UITestWorld::watchLink(const std::string& id) {
    return "https://www.youtube.com/watch?v=" + id;
}

std::string UITestWorld::feedPath() {
    return "/orvane/latest/feed.json";
}

std::string UITestWorld::segmentPath() const {
    // The lookup goes by a hash prefix and not by the id: the first 2 bytes of the SHA-256 digest
    // become 4 hex digits. The constructor registers the route with this same method, so the route
    // and the counted path cannot drift apart.
    const QByteArray digest = QCryptographicHash::hash(fixtureID, QCryptographicHash::Sha256);
    return "/api/skipSegments/" + digest.left(2).toHex().toStdString();
}

UITestWorld::UITestWorld()
    : media(fixtures::MediaFixtures::get()), server_(media.dir()), sites_(server_, media) {
    // The segment runs from 300 to 330 seconds, well inside the 596 seconds of the video, so
    // playback has room on both sides of it.
    server_.addJsonRoute(segmentPath(), nlohmann::json::array({{{"videoID", fixtureID},
                                                                {"segments",
                                                                 {{{"segment", {300.0, 330.0}},
                                                                   {"category", "sponsor"},
                                                                   {"UUID", "kit-segment-1"},
                                                                   {"actionType", "skip"}}}}}}));
    server_.addJsonRoute(feedPath(), {{"version", "0.1.0"},
                                      {"url", server_.url("/Orvane-0.1.0.tar.gz")},
                                      {"notes", "Nothing new."}});
    // Needs the server and the sites, since the catalogue written here holds addresses of the
    // running server.
    writeBundle();
    writeFile(files_.filePath(QStringLiteral("fixtures.json")),
              QByteArray::fromStdString(sites_.fixtureTable().dump()));
    writeFile(files_.filePath(QStringLiteral("screens.json")), screens);
    EXPECT_TRUE(QDir(files_.path()).mkpath(QStringLiteral("sync")));
}

nlohmann::ordered_json UITestWorld::videoInfo(const std::string& id,
                                              const std::string& title) const {
    // Describes one muxed format, with picture and sound in a single file, and one English caption
    // track. Both videos share these media files and differ only in id, title and page link.
    return {{"id", id},
            {"title", title},
            {"uploader", "Kit"},
            {"channel", "Kit"},
            {"duration", videoLength},
            {"extractor_key", "Youtube"},
            {"webpage_url", watchLink(id)},
            {"formats",
             {{{"format_id", "18"},
               {"url", mediaUrl(server_, media, "archive_long")},
               {"ext", "mp4"},
               {"protocol", "http"},
               {"vcodec", "avc1.42c00c"},
               {"acodec", "mp4a.40.2"},
               {"height", 36}}}},
            {"subtitles",
             {{"en", {{{"ext", "vtt"}, {"url", mediaUrl(server_, media, "talk_vtt_en")}}}}}}};
}

void UITestWorld::writeBundle() const {
    // The released identifier, so the update check runs as in a normal
    // start, at a version the feed offers nothing newer than.
    const std::filesystem::path folder = bundle_.path().toStdString();
    fixtures::writeFakeEngineBundle(folder, "app.orvane.app");
    // The updater's string tables and the licences, as built.
    for (const char* built : {"Pellmor_Pellmor.bundle", "Pellmor_PellmorUI.bundle", "Licenses"})
        QFile::link(QStringLiteral(ORVANE_BUNDLE_DIR "/Resources/") + QLatin1String(built),
                    bundle_.filePath(QStringLiteral("Resources/")) + QLatin1String(built));

    // Entries are added to a local copy of the kit's catalogue, which is written once at the end.
    // They are keyed by the full watch link, so a link passed to the application has to match
    // watchLink() exactly.
    nlohmann::ordered_json book = sites_.catalogue();
    book["links"][watchLink(fixtureID)] = {{"result", videoInfo(fixtureID, "UI test clip")}};
    book["links"][watchLink(secondID)] = {{"result", videoInfo(secondID, "Half-watched clip")}};
    // The playlist's own videos play too, when a station opens one.
    for (const char* listed : {"kkkkkkkkkk1", "kkkkkkkkkk2"})
        book["links"][watchLink(listed)] = {{"result", videoInfo(listed, listed)}};
    fixtures::writeFakeEngineCatalogue(folder, book);
}

void UITestWorld::writeFile(const QString& path, const QByteArray& data) const {
    QFile file(path);
    // A failed open ends only this method and marks the test as failed; the constructor carries
    // on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(data);
}

std::vector<std::string> UITestWorld::command(const std::string& link) const {
    std::vector<std::string> line = environment();
    line.insert(line.end(), {ORVANE_APP_PATH, "--uitest", link});
    return line;
}

std::vector<std::string> UITestWorld::openCommand(
    const std::string& link, const std::vector<std::string>& environment) const {
    std::vector<std::string> line = this->environment();
    // The caller's variables come after the world's own, and env lets the later of two assignments
    // win, so a test can override a setting such as the sync folder.
    line.insert(line.end(), environment.begin(), environment.end());
    line.insert(line.end(), {ORVANE_APP_PATH, link});
    return line;
}

std::vector<std::string> UITestWorld::environment() const {
    // Only the exact value "xcb" selects the real display; an unset variable or another platform
    // gets the offscreen screen of screens.json.
    const bool display = qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("xcb");
    const std::string platform =
        display ? std::string("xcb")
                : "offscreen:configfile=" +
                      files_.filePath(QStringLiteral("screens.json")).toStdString();
    // The list ends with assignments, so env takes the first word appended after them that holds
    // no "=" as the program to run.
    return {"/usr/bin/env", "ORVANE_BUNDLE_DIR=" + bundle_.path().toStdString(),
            "QT_QPA_PLATFORM=" + platform, "ORVANE_SKIP_SEGMENT_SERVICE=" + server_.baseUrl(),
            "ORVANE_UPDATE_FEED=" + server_.baseUrl(),
            "ORVANE_SELFTEST_FIXTURES=" +
                files_.filePath(QStringLiteral("fixtures.json")).toStdString(),
            "ORVANE_SYNC_DIR=" + files_.filePath(QStringLiteral("sync")).toStdString(),
            // Addresses beyond the loopback (the site's thumbnails) go to the
            // fixture server as their proxy, which answers none of them: the
            // run reaches no other host.
            "http_proxy=" + server_.baseUrl(), "https_proxy=" + server_.baseUrl(),
            "no_proxy=127.0.0.1,localhost"};
}

std::size_t UITestWorld::requestsTo(const std::string& path) const {
    return server_.requestsTo(path).size();
}

} // namespace orvane
