#include "Screenshots.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <cstdio>
#include <gtest/gtest.h>

namespace orvane::testing::Screenshots {

QString folder(int argc, char** argv) {
    return argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp");
}

void save(const QPixmap& picture, const QString& folder, const char* name) {
    const QString path = folder + QLatin1Char('/') + QString::fromLatin1(name);
    picture.save(path);
    std::printf("%s\n", qPrintable(path));
}

void save(QWidget& widget, const QString& folder, const char* name) {
    save(widget.grab(), folder, name);
}

void saveScreen(QWidget& widget, const QString& folder, const char* name) {
    save(widget.screen()->grabWindow(0), folder, name);
}

void settle(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    while (timer.elapsed() < milliseconds);
}

int runCases(int argc, char** argv, QString& folder) {
    ::testing::InitGoogleTest(&argc, argv);
    folder = Screenshots::folder(argc, argv);
    return RUN_ALL_TESTS();
}

} // namespace orvane::testing::Screenshots
