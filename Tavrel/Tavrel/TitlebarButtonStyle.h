// The look of icon buttons in the title strip, sized by the strip's size: a
// rounded highlight on hover and press, half-opacity icons in an inactive
// window. TitlebarButton draws itself with it.
#pragma once

#include "Tavrel/TitlebarSize.h"

#include <QSize>

namespace orvane {

struct TitlebarButtonStyle {
    static constexpr int sidePadding = 2;
    static constexpr double cornerRadius = 6;

    // The button's own minimum, without the side padding.
    static QSize minimumSize(TitlebarSize size) {
        return size == TitlebarSize::large ? QSize(32, 28) : QSize(26, 22);
    }
    // Including the padding on both sides.
    static QSize minimumOuterSize(TitlebarSize size) {
        return minimumSize(size) + QSize(2 * sidePadding, 0);
    }
    static int iconSize(TitlebarSize size) { return size == TitlebarSize::large ? 16 : 14; }
    // Of the highlight in the text colour: none on a disabled button, and a
    // press shows whether or not the pointer is still over the button.
    static double highlightOpacity(bool enabled, bool pressed, bool hovering) {
        if (!enabled)
            return 0;
        if (pressed)
            return 0.16;
        return hovering ? 0.08 : 0;
    }
    // Dims the icon only; the highlight keeps its strength.
    static double iconOpacity(bool windowActive) { return windowActive ? 1 : 0.5; }
};

} // namespace orvane
