// The ring a control draws around itself while it has the keyboard focus.
// Controls here take focus from Tab alone, so the ring shows exactly where
// the keyboard is; it is the palette's highlight, which stands out from
// light and dark windows alike, two pixels wide inside the control's box.
#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QPalette;
class QWidget;

namespace orvane {

struct FocusRing {
    static constexpr double width = 2;

    static QColor color(const QPalette& palette);
    // Draws the ring just inside box with rounded corners.
    static void paint(QPainter& painter, const QRectF& box, const QPalette& palette,
                      double radius);
    // The ring around the whole widget, when it has the focus.
    static void paintIfFocused(QPainter& painter, const QWidget& widget, double radius);
};

} // namespace orvane
