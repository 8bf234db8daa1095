// How readable one colour is on another: the relative luminance contrast
// ratio (1:1 to 21:1) of the WCAG, with a translucent colour first laid
// over the colour below it.
#pragma once

#include <QColor>
#include <initializer_list>

namespace orvane {

// Text needs this much against its background, large symbols and the
// edges that tell controls apart this much.
inline constexpr double textContrast = 4.5;
inline constexpr double controlContrast = 3.0;

// color laid over an opaque background, by its alpha.
QColor composited(const QColor& color, const QColor& background);
// The contrast of foreground (translucent or not) over background.
double contrastRatio(const QColor& foreground, const QColor& background);
// color with the least alpha, no less than its own, that reaches ratio on
// every one of the backgrounds; opaque when even that does not.
QColor withContrast(QColor color, std::initializer_list<QColor> backgrounds, double ratio);

} // namespace orvane
