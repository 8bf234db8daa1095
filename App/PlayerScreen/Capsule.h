// The dark capsule the toast and the loading badge are drawn in: black at
// 60 % with a faint white edge, white text.
#pragma once

#include <QPalette>

class QWidget;

namespace orvane::Capsule {

// Paints the capsule filling widget.
void paint(QWidget& widget);
// The dark colour scheme of what floats over the video: white text and
// symbols, and dark button fills for them to stand on.
QPalette darkPalette(const QPalette& base);

} // namespace orvane::Capsule
