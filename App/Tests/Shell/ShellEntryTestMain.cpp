// The shell's tests need one widget application for the whole run, and a
// bundle of their own that carries the build's string tables: the updater's
// views read theirs from the bundle, as in the application.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);

    QTemporaryDir bundle;
    const QString resources = bundle.filePath(QStringLiteral("Resources"));
    QDir().mkpath(resources);
    QFile info(bundle.filePath(QStringLiteral("Info.json")));
    if (!info.open(QIODevice::WriteOnly) ||
        info.write(R"({"identifier": "app.orvane.test", "name": "Orvane", "shortVersion": "0.1.0"})") < 0)
        return 2;
    info.close();
    for (const char* strings : {"Pellmor_Pellmor.bundle", "Pellmor_PellmorUI.bundle"})
        QFile::link(QStringLiteral(ORVANE_BUNDLE_DIR "/Resources/") + QLatin1String(strings),
                    resources + QLatin1Char('/') + QLatin1String(strings));
    ::setenv("ORVANE_BUNDLE_DIR", QFile::encodeName(bundle.path()).constData(), 1);
    return RUN_ALL_TESTS();
}
