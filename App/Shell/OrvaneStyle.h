// The application's widget style: the platform's own, with the few
// primitives it draws too faintly on a dark palette drawn so they stay
// visible. Fusion outlines a check box in a darker shade of the window
// colour, which on a dark window is all but black on near black.
#pragma once

#include <QProxyStyle>

namespace orvane {

class OrvaneStyle final : public QProxyStyle {
    Q_OBJECT
public:
    OrvaneStyle();

    // The outline of an unfocused check box: the text colour, dimmed, so
    // it stands out from light and dark windows alike.
    static QColor indicatorOutline(const QPalette& palette);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

} // namespace orvane
