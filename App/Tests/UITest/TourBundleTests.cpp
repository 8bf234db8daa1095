// "--uitour" on the built application, as a child process on the kit's fake
// engine: the start-up hands the window to the tour, whose lines are the
// only output and whose first shot is the whole window as a PNG.
#include "ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A bundle folder whose engine is the kit's fake engine.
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
            R"({"identifier": "app.orvane.app", "name": "Orvane", "shortVersion": "0.1.0"})");
    }
    QTemporaryDir dir;
};

} // namespace

TEST(TourOnTheBundle, StartsWithTheWindowAndPrintsOnlyItsLines) {
    FakeEngineBundle bundle;
    QTemporaryDir shots;
    const QString folder = shots.filePath(QStringLiteral("made/by/the/tour"));
    orvane::fixtures::ChildProcess app(
        {"/usr/bin/env", "ORVANE_BUNDLE_DIR=" + bundle.dir.path().toStdString(),
         "QT_QPA_PLATFORM=offscreen", "ORVANE_TOUR_DIR=" + folder.toStdString(), ORVANE_APP_PATH,
         "--uitour", "jNQXAC9IVRw"});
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
