// One shot of the screenshot tour: after a short pause for the window to
// draw, a top-level window grabbed whole (title strip included) into
// "<name>.png" in the tour folder, and one line saying what was taken.
#pragma once

#include "UITest/UITourContext.h"

#include <QCoroTask>
#include <QString>

class QWidget;

namespace orvane::UITour {

// Pauses 0.9 s, then grabs window, or the first shown main window when none
// is given. Prints "SELFTEST tour: <name> <width>×<height>" (the window's
// logical size; the image is that times its device pixel ratio) once the
// file is written, replacing any file of that name; "SELFTEST tour: couldn't
// write <name>" when it could not be encoded or written, leaving any older
// file as it was; "SELFTEST tour: no window for <name>" without a tour
// folder, a window to take or an image.
QCoro::Task<> shoot(const TourContext& context, QString name, QWidget* window = nullptr);

// The line of a taken shot, "<name> <width>×<height>" after "tour: ".
QString shotLine(const QString& name, const QWidget& window);

} // namespace orvane::UITour
