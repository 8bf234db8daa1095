// The full-screen station of the screenshot tour: the video played in full
// screen with the player's controls, after they hid themselves, and the
// window after leaving full screen again, with a line on what the window
// and the player model said at each step.
#pragma once

#include "UITest/UITourContext.h"

#include <QCoroTask>
#include <QString>

class QWidget;

namespace orvane {

class PlayerModel;

namespace UITour {

// Takes "09-fullscreen-bars", "09-fullscreen-video" and
// "09-after-fullscreen". Leaves full screen only when the window is in it,
// so a window that never entered is not sent into full screen by the way
// out. Without the model's window it prints "SELFTEST tour: no window for
// full screen" and does nothing else.
QCoro::Task<> fullScreen(const TourContext& context, PlayerModel& model);

// Every visible top-level window, "<class> <width>×<height>@<bottom>
// α<opacity>", joined by "; ". bottom counts from the screen's lower edge
// up to the window's.
QString describeWindows();
// A double in its shortest exact form, always with a fraction ("1.0").
QString shortestDecimal(double value);
// The title-bar row of window is shown.
bool toolbarVisible(const QWidget& window);

} // namespace UITour
} // namespace orvane
