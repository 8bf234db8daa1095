// The application-wide appearance of the screenshot tour. Qt has no colour
// scheme of its own to switch, so the light and the dark appearance are two
// application palettes; "none" gives back the palette the application had
// when the switch was made. Views take their colours from the palette when
// they paint, so every view follows a switch; text a view dimmed from the
// old text colour is dimmed from the new one.
#pragma once

#include <QPalette>

namespace orvane {

class UITourAppearance {
public:
    enum class Kind { none, light, dark };

    // Keeps the application's palette as it is now, for Kind::none.
    UITourAppearance();

    static QPalette lightPalette();
    static QPalette darkPalette();

    void set(Kind kind);
    Kind current() const { return current_; }

private:
    QPalette original_;
    Kind current_ = Kind::none;
};

} // namespace orvane
