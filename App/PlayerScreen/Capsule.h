// The dark capsule the toast and the loading badge are drawn in: black at
// 60 % with a faint white edge, white text.
#pragma once

#include <QPalette>

class QWidget;

namespace orvane::Capsule {

// Paints the capsule filling widget.
void paint(QWidget& widget);
// The dark colour scheme: white text over the capsule.
QPalette darkPalette(const QPalette& base);

} // namespace orvane::Capsule
