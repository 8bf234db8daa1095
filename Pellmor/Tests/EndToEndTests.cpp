/*
 * Runs a whole update with real processes: a 1.0 bundle built around the test application reads a
 * feed, installs 2.0, quits, is swapped and comes back as 2.0. The release is signed, zipped and
 * served by a local fixture server, whose feed address reaches the application through an
 * environment variable. Both runs write to one log, which is how the test follows the relaunched
 * process that it did not start itself. The last checks cover the log's order, the bundle on disk,
 * leftovers and saved defaults.
 */
#include "ChildProcess.h"
#include "FixtureServer.h"
#include "Pellmor/UpdateVerification.h"
#include "Platform/CodeSignature/CodeSignature.h"
#include "Platform/CodeSignature/ZipPacker.h"
#include "Platform/Testing/QtPrinters.h"
#include "UpdateTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::pellmor;
using namespace orvane::pellmor::testing;

namespace {

// A bundle that runs the test application as its main executable.
void makeAppBundle(const QString& path, const QString& version) {
    makeBundle(path, version);
    // QFile::copy refuses to overwrite, so whatever makeBundle put at this path has to go first;
    // the same holds for the swap helper below.
    QFile::remove(path + "/bin/orvane");
    ASSERT_TRUE(QFile::copy(PELLMOR_TEST_APP, path + "/bin/orvane"));
    QFile::remove(path + "/libexec/orvane-update-swap");
    ASSERT_TRUE(QFile::copy(PELLMOR_SWAP_HELPER, path + "/libexec/orvane-update-swap"));
    const QString strings = "/Resources/Pellmor_Pellmor.bundle/en.lproj/Localizable.json";
    writeFile(path + strings, readFile(QStringLiteral(ORVANE_BUNDLE_DIR) + strings));
}

bool waitForLine(const QString& log, const QString& line, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Whole lines are compared, so "12.0 ended" would not count as "2.0 ended". The log is
        // read again on each round because another process is writing it.
        if (QString::fromUtf8(readFile(log)).split('\n').contains(line))
            return true;
        QThread::msleep(50);
    }
    return false;
}

} // namespace

TEST(UpdaterEndToEnd, ABundleInstallsItsSuccessorQuitsIsSwappedAndRelaunches) {
    const QString keyFile = QStringLiteral(ORVANE_SIGNING_KEY_FILE);
    if (keyFile.isEmpty())
        GTEST_SKIP() << "the build has no signing key (./test makes one)";
    QTemporaryDir apps, work, served;
    const QString installed = apps.filePath("Orvane");
    makeAppBundle(installed, "1.0");
    const QString release = work.filePath("Orvane");
    makeAppBundle(release, "2.0");
    CodeSignature::sign(release, testIdentifier, ORVANE_SIGNING_TEAM, keyFile);
    ZipPacker::pack(release, served.filePath("update.zip"));
    // Read back after packing, so that the digest and size in the feed describe exactly the bytes
    // the server hands out.
    const QByteArray archive = readFile(served.filePath("update.zip"));

    fixtures::FixtureServer server(served.path().toStdString());
    server.addJsonRoute("/feed.json",
                        {{"version", "2.0"},
                         {"url", "https://example.org/Orvane.dmg"},
                         {"archive", server.url("/update.zip")},
                         {"sha256", UpdateVerification::sha256(archive).toStdString()},
                         {"archiveSize", archive.size()}});
    const QString log = work.filePath("log");
    ::setenv("ORVANE_UPDATE_FEED", server.url("/feed.json").c_str(), 1);
    ::setenv("PELLMOR_TEST_LOG", log.toLocal8Bit().constData(), 1);

    // The feed and log variables have to be set before this start, and they stay set until the 2.0
    // run has logged its end.
    fixtures::ChildProcess app({(installed + "/bin/orvane").toStdString()});
    // This covers the 1.0 process alone. The relaunched 2.0 is not a child held by app, so its end
    // is awaited through the log.
    EXPECT_EQ(app.wait(), 0);
    EXPECT_TRUE(waitForLine(log, "2.0 ended", std::chrono::seconds(60)))
        << readFile(log).toStdString();
    ::unsetenv("ORVANE_UPDATE_FEED");
    ::unsetenv("PELLMOR_TEST_LOG");

    // The exact list also rules out a second install or a third launch. SkipEmptyParts drops the
    // empty piece after the final newline.
    EXPECT_EQ(QString::fromUtf8(readFile(log)).split('\n', Qt::SkipEmptyParts),
              QStringList({"1.0 started", "1.0 installing", "1.0 ended", "2.0 started",
                           "2.0 up to date", "2.0 ended"}));
    EXPECT_TRUE(readFile(installed + "/Info.json").contains("\"2.0\""));
    EXPECT_TRUE(entriesWithPrefix(apps.path(), ".pellmor-").isEmpty());
    EXPECT_EQ(entriesWithPrefix(apps.path(), "Orvane"), QStringList{"Orvane"});
    // One request means that the 2.0 run, which reads the same feed, did not fetch the archive
    // again.
    EXPECT_EQ(server.requestsTo("/update.zip").size(), 1u);
    const QByteArray defaults =
        readFile(qEnvironmentVariable("XDG_CONFIG_HOME") + "/Orvane/defaults.json");
    EXPECT_FALSE(defaults.contains("NSQuitAlwaysKeepsWindows")) << defaults.toStdString();
    EXPECT_FALSE(defaults.contains("Pellmor.keptWindowsForUpdate"));
}
