// The appearance of the screenshot tour: the application's own light and
// dark appearance, switched through the same path that follows the
// desktop's colour scheme; "none" gives back the palette the application
// had when the tour began.
#pragma once

#include "Shell/Appearance.h"

#include <QPalette>

namespace orvane {

class UITourAppearance {
public:
    using Kind = Appearance::Kind;

    // Keeps the application's palette as it is now, for Kind::none.
    UITourAppearance();

    static QPalette lightPalette() { return Appearance::lightPalette(); }
    static QPalette darkPalette() { return Appearance::darkPalette(); }

    void set(Kind kind);
    Kind current() const { return current_; }

private:
    QPalette original_;
    Kind current_ = Kind::none;
};

} // namespace orvane
