// What the screenshot tools share. Each tool takes pictures of real windows
// under Xvfb for a person to look at, into the folder named by its first
// argument (/tmp without one), and prints the path of every picture.
#pragma once

#include <QString>
#include <array>

class QPixmap;
class QWidget;

namespace orvane::testing::Screenshots {

// The folder named by the first argument, else /tmp.
QString folder(int argc, char** argv);

// Writes the picture, or the widget as it draws itself, to folder/name.
void save(const QPixmap& picture, const QString& folder, const char* name);
void save(QWidget& widget, const QString& folder, const char* name);
// The whole screen the widget is on, so that menus and popovers show too.
void saveScreen(QWidget& widget, const QString& folder, const char* name);

// Resizes the window, fills it with content (no margins) and shows it.
void showFilled(QWidget& window, QWidget* content, int width, int height);

// Runs the event loop for that many milliseconds of real time, so that
// animations and posted work end before a picture is taken.
void settle(int milliseconds);

// The main of a tool made of GoogleTest cases: reads GoogleTest's own
// arguments, then the folder the cases save into, and runs the cases.
int runCases(int argc, char** argv);
// For the cases of such a tool: writes into the folder runCases read.
void save(QWidget& widget, const char* name);
void save(const QPixmap& picture, const char* name);
void saveScreen(QWidget& widget, const char* name);

// Eight video titles for pages of cards: short and long, one that wraps onto
// a second line and is cut, one with an ampersand.
const std::array<const char*, 8>& sampleTitles();

} // namespace orvane::testing::Screenshots
