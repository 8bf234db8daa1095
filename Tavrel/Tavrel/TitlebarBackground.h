// What is painted behind the title strip's bar.
#pragma once

#include <QColor>

namespace orvane {

struct TitlebarBackground {
    enum class Kind {
        titlebar,    // the palette's title-bar shade, dimmed in an inactive window
        solid,       // the window background colour
        translucent, // the window background, partly transparent
        material,    // a colour standing for a material
        color,       // the given colour
        clear,       // nothing
    };
    Kind kind = Kind::titlebar;
    QColor color; // for material and color

    static TitlebarBackground titlebar() { return {Kind::titlebar, {}}; }
    static TitlebarBackground solid() { return {Kind::solid, {}}; }
    static TitlebarBackground translucent() { return {Kind::translucent, {}}; }
    static TitlebarBackground material(QColor c) { return {Kind::material, c}; }
    static TitlebarBackground colored(QColor c) { return {Kind::color, c}; }
    static TitlebarBackground clear() { return {Kind::clear, {}}; }
};

} // namespace orvane
