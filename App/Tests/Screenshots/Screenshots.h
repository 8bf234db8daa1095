// What the screenshot tools share. Each tool takes pictures of real windows
// under Xvfb for a person to look at, into the folder named by its first
// argument (/tmp without one), and prints the path of every picture.
#pragma once

#include <QString>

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

// Runs the event loop for that many milliseconds of real time, so that
// animations and posted work end before a picture is taken.
void settle(int milliseconds);

// The main of a tool made of GoogleTest cases: reads GoogleTest's own
// arguments, then the folder into folder, and runs the cases.
int runCases(int argc, char** argv, QString& folder);

} // namespace orvane::testing::Screenshots
