/*
 * Turns widgets into picture files and prints where each one goes. The forms of save and
 * saveScreen that take no folder use the one runCases stored, and all of them end in the save that
 * takes a pixmap and a folder. A tool that does not go through runCases passes its folder itself.
 */
#include "Screenshots.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <gtest/gtest.h>

namespace orvane::testing::Screenshots {
namespace {

// The folder runCases read, for the cases it runs.
QString& casesFolder() {
    // Until runCases assigns it, the folder is /tmp.
    static QString folder = QStringLiteral("/tmp");
    return folder;
}

} // namespace

QString folder(int argc, char** argv) {
    return argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp");
}

void save(const QPixmap& picture, const QString& folder, const char* name) {
    // The name needs its extension, as QPixmap picks the file format from it when none is given.
    const QString path = folder + QLatin1Char('/') + QString::fromLatin1(name);
    picture.save(path);
    std::printf("%s\n", qPrintable(path));
}

void save(QWidget& widget, const QString& folder, const char* name) {
    save(widget.grab(), folder, name);
}

void saveScreen(QWidget& widget, const QString& folder, const char* name) {
    // Window id 0 asks Qt for the whole screen instead of one window.
    save(widget.screen()->grabWindow(0), folder, name);
}

void showFilled(QWidget& window, QWidget* content, int width, int height) {
    window.resize(width, height);
    // The window owns the layout, and adding content makes it the window's child, so the window
    // must have no layout yet.
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    window.show();
}

void settle(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    // The events are handled at least once, even for 0 milliseconds, and a slow handler can make
    // the wait run over.
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    while (timer.elapsed() < milliseconds);
}

int runCases(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest must come first: it takes its own flags out of argv, so after "tool
    // --gtest_filter=A out" the first argument left is "out".
    casesFolder() = Screenshots::folder(argc, argv);
    return RUN_ALL_TESTS();
}

void save(QWidget& widget, const char* name) {
    save(widget, casesFolder(), name);
}

void save(const QPixmap& picture, const char* name) {
    save(picture, casesFolder(), name);
}

void saveScreen(QWidget& widget, const char* name) {
    saveScreen(widget, casesFolder(), name);
}

const std::array<const char*, 8>& sampleTitles() {
    static const std::array<const char*, 8> titles{
        "Building a tiny synthesiser from scratch",
        "Morning walk & coffee",
        "The history of typefaces",
        "Ten minutes of rain",
        "A very long title that will certainly need to wrap onto a second line and then be cut",
        "Live coding: a text editor",
        "Mountains at dusk",
        "How bridges stand up"};
    return titles;
}

} // namespace orvane::testing::Screenshots
