// The application's widget style: the platform's own, with the few
// primitives it draws too faintly on a dark palette drawn so they stay
// visible, and room between a push button's symbol and its title. Fusion
// outlines a check box in a darker shade of the window colour, which on a
// dark window is all but black on near black, and puts a symbol that fills
// its box ("Check Now"'s arrow) against the title's first letter. Scroll
// bars are a thin rounded thumb in a track of the window's own colour,
// without arrow buttons (the views' scroll bars show only where the content
// does not fit).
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
    // Between a push button's symbol and its title.
    static constexpr int iconTextGap = 6;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

    // The scroll bar's thumb: the text colour, translucent, yet 3:1 on the
    // window and the base so it can be found.
    static QColor scrollThumb(const QPalette& palette, bool active);
    static constexpr int scrollBarExtent = 12;
    static constexpr int scrollThumbMinimum = 28;

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl part, const QWidget* widget = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     const QPoint& point,
                                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
};

} // namespace orvane
