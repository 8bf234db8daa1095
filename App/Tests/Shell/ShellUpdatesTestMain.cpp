// The update tests run with a widget application, the fixture server as the
// update feed (ORVANE_UPDATE_FEED, read once when the feed address is first
// used) and a bundle of their own: the released identifier, version 1.2,
// and the build's string tables.
#include "ShellUpdatesTestMain.h"

#include "UpdateTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {
orvane::fixtures::FixtureServer* feedServer = nullptr;
}

orvane::fixtures::FixtureServer& updateFeedServer() {
    return *feedServer;
}

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir folder;
    const QString bundle = folder.filePath("Orvane");
    orvane::pellmor::testing::makeBundle(bundle, "1.2");
    for (const char* strings : {"Pellmor_Pellmor.bundle", "Pellmor_PellmorUI.bundle"})
        QFile::link(QStringLiteral(ORVANE_BUNDLE_DIR "/Resources/") + QLatin1String(strings),
                    bundle + QStringLiteral("/Resources/") + QLatin1String(strings));
    ::setenv("ORVANE_BUNDLE_DIR", QFile::encodeName(bundle).constData(), 1);

    orvane::fixtures::FixtureServer server;
    feedServer = &server;
    ::setenv("ORVANE_UPDATE_FEED", server.url("/feed.json").c_str(), 1);
    const int status = RUN_ALL_TESTS();
    feedServer = nullptr;
    return status;
}
