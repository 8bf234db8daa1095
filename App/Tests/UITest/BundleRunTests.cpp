// "--uitest" on the built application, as a child process in the test's
// throwaway HOME, on the kit's fake engine and fixture server: a link that
// does not open ends the run after its failed "open" check; a link that
// opens runs the stations, reports one line for each, puts the library
// back as found and ends with the status its summary says.
#include "ChildProcess.h"
#include "FixtureServer.h"
#include "MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using fixtures::ChildProcess;
using namespace std::chrono_literals;

const std::string kitLink = "https://example.com/talks/ui-test";

// The built application's engine replaced by the kit's fake one.
struct FakeEngineBundle {
    FakeEngineBundle() {
        const QString engine = dir.filePath(QStringLiteral("Resources/engine"));
        EXPECT_TRUE(QDir().mkpath(engine + QStringLiteral("/python/bin")));
        QFile::link(QStringLiteral("/usr/bin/python3"),
                    engine + QStringLiteral("/python/bin/python3"));
        const QString fake = QStringLiteral(ORVANE_FIXTURES_DIR "/fake_engine.py");
        QFile::link(fake, engine + QStringLiteral("/resolverd.py"));
        QFile::link(fake, engine + QStringLiteral("/update_engine.py"));
        QFile runner(engine + QStringLiteral("/orvane-jsc"));
        EXPECT_TRUE(runner.open(QIODevice::WriteOnly));
        runner.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner);
        QFile info(dir.filePath(QStringLiteral("Info.json")));
        EXPECT_TRUE(info.open(QIODevice::WriteOnly));
        info.write(
            R"({"identifier": "app.orvane.uitest", "name": "Orvane", "shortVersion": "0.1.0"})");
    }
    void catalogue(const QByteArray& json) const {
        QFile file(dir.filePath(QStringLiteral("Resources/engine/catalogue.json")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }
    QTemporaryDir dir;
};

QByteArray kitCatalogue(const fixtures::FixtureServer& server) {
    const fixtures::MediaFixtures& media = fixtures::MediaFixtures::get();
    const QString relative = QString::fromStdString(
        std::filesystem::relative(media.path("progressive"), media.dir()).string());
    const QString file = QString::fromStdString(server.baseUrl()) + "/" + relative;
    return QStringLiteral(R"({"links": {"%1": {"result": {
        "id": "uitestclip01", "title": "UI test clip", "uploader": "Kit", "duration": 7200,
        "extractor_key": "Generic", "webpage_url": "%1",
        "formats": [{"format_id": "mp4", "url": "%2", "ext": "mp4",
                     "protocol": "http", "vcodec": "avc1.4d401e", "acodec": "mp4a.40.2"}]}}}})")
        .arg(QString::fromStdString(kitLink), file)
        .toUtf8();
}

std::vector<std::string> runOnKit(const std::string& link, int* status) {
    const fixtures::MediaFixtures& media = fixtures::MediaFixtures::get();
    fixtures::FixtureServer server(media.dir());
    FakeEngineBundle bundle;
    bundle.catalogue(kitCatalogue(server));
    ChildProcess app({"/usr/bin/env", "ORVANE_BUNDLE_DIR=" + bundle.dir.path().toStdString(),
                      "QT_QPA_PLATFORM=offscreen",
                      "ORVANE_SKIP_SEGMENT_SERVICE=" + server.baseUrl() + "/no-segments",
                      ORVANE_APP_PATH, "--uitest", link});
    std::vector<std::string> lines;
    while (const std::optional<std::string> line = app.readLine(200s))
        lines.push_back(*line);
    *status = app.wait();
    return lines;
}

bool has(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

TEST(UITestOnTheBundle, LinkThatDoesNotOpenEndsAfterTheOpenCheck) {
    int status = -1;
    const std::vector<std::string> lines = runOnKit("https://example.com/talks/unknown", &status);
    EXPECT_EQ(status, 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("SELFTEST FAIL ui: open", 0), 0u) << lines.back();
    EXPECT_FALSE(has(lines, "SELFTEST ALL PASS"));
    for (const std::string& line : lines)
        EXPECT_EQ(line.rfind("SELFTEST ", 0), 0u) << line;
}

TEST(UITestOnTheBundle, StationsReportAndTheLibraryIsLeftAsFound) {
    int status = -1;
    const std::vector<std::string> lines = runOnKit(kitLink, &status);
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines)
        EXPECT_EQ(line.rfind("SELFTEST ", 0), 0u) << line;
    for (const char* station :
         {"⌘2 shows the library", "⌘1 shows Now Playing", "⌘D opens Saved",
          "File ▸ Save… follows what's playing", "titlebar ▸ Library", "sidebar ▸ All Videos",
          "sidebar ▸ Offline", "sidebar ▸ iPhone & iPad"}) {
        EXPECT_TRUE(has(lines, std::string("SELFTEST PASS ui: ") + station) ||
                    has(lines, std::string("SELFTEST FAIL ui: ") + station))
            << "no line for " << station;
    }
    for (const char* passing :
         {"⌘2 shows the library", "⌘1 shows Now Playing", "File ▸ Save… follows what's playing",
          "titlebar ▸ Library", "sidebar ▸ All Videos", "left as found"})
        EXPECT_TRUE(has(lines, std::string("SELFTEST PASS ui: ") + passing)) << passing;
    const std::string& last = lines.back();
    if (last == "SELFTEST ALL PASS")
        EXPECT_EQ(status, 0);
    else
        EXPECT_EQ(status, 1) << last;
    EXPECT_TRUE(last == "SELFTEST ALL PASS" || last.find(" FAILED") != std::string::npos) << last;
}

} // namespace
} // namespace orvane
