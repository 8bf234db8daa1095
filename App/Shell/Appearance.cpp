#include "Shell/Appearance.h"

#include "Platform/Desktop/DesktopSettings.h"
#include "Platform/Desktop/SettingsPortal.h"

#include <QApplication>
#include <QColor>
#include <QWidget>
#include <algorithm>
#include <optional>

namespace orvane::Appearance {

namespace {

struct Colours {
    QColor window, windowText, base, alternateBase, text, button, buttonText, light, midlight, mid,
        dark, shadow, highlight, highlightedText, link, linkVisited, toolTipBase, toolTipText,
        placeholder, disabledText;
};

QPalette paletteOf(const Colours& c) {
    QPalette palette;
    const auto all = [&palette](QPalette::ColorRole role, const QColor& colour) {
        palette.setColor(QPalette::Active, role, colour);
        palette.setColor(QPalette::Inactive, role, colour);
        palette.setColor(QPalette::Disabled, role, colour);
    };
    all(QPalette::Window, c.window);
    all(QPalette::WindowText, c.windowText);
    all(QPalette::Base, c.base);
    all(QPalette::AlternateBase, c.alternateBase);
    all(QPalette::Text, c.text);
    all(QPalette::Button, c.button);
    all(QPalette::ButtonText, c.buttonText);
    all(QPalette::BrightText, Qt::white);
    all(QPalette::Light, c.light);
    all(QPalette::Midlight, c.midlight);
    all(QPalette::Mid, c.mid);
    all(QPalette::Dark, c.dark);
    all(QPalette::Shadow, c.shadow);
    all(QPalette::Highlight, c.highlight);
    all(QPalette::HighlightedText, c.highlightedText);
    all(QPalette::Link, c.link);
    all(QPalette::LinkVisited, c.linkVisited);
    all(QPalette::ToolTipBase, c.toolTipBase);
    all(QPalette::ToolTipText, c.toolTipText);
    all(QPalette::PlaceholderText, c.placeholder);
    // Dimmer than text, yet 3:1 on the window, the base and a button's
    // face: a control that cannot be used still says what it is.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, c.disabledText);
    // An unfocused window's selection is grey, as on the desktop it imitates.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, c.mid);
    return palette;
}

// Views dim a label by giving it a grey text colour at a lower alpha, and
// some fill themselves with a colour taken from the palette (a panel in the
// base colour): both are fixed in the widget's own palette, which a new
// application palette does not replace. A dimmed grey becomes the new text
// colour at the same alpha; a colour equal to one of the old palette's
// (its own role first) becomes the new palette's colour of that role.
bool isDimmedGrey(const QColor& colour) {
    const int spread = std::max({colour.red(), colour.green(), colour.blue()}) -
                       std::min({colour.red(), colour.green(), colour.blue()});
    return colour.alpha() > 0 && colour.alpha() < 255 && spread <= 8;
}

constexpr QPalette::ColorRole carriedRoles[] = {
    QPalette::Window,     QPalette::Base, QPalette::AlternateBase, QPalette::Button,
    QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
};

std::optional<QColor> carried(const QColor& colour, QPalette::ColorRole role,
                              const QPalette& before, const QPalette& after) {
    if (isDimmedGrey(colour)) {
        QColor text = after.color(QPalette::Active, QPalette::WindowText);
        text.setAlpha(colour.alpha());
        return text == colour ? std::nullopt : std::optional<QColor>(text);
    }
    if (colour.alpha() != 255)
        return std::nullopt;
    if (colour == before.color(QPalette::Active, role))
        return after.color(QPalette::Active, role);
    for (QPalette::ColorRole source : carriedRoles)
        if (colour == before.color(QPalette::Active, source))
            return after.color(QPalette::Active, source);
    return std::nullopt;
}

void carryOwnColours(const QPalette& before, const QPalette& after) {
    for (QWidget* widget : QApplication::allWidgets()) {
        QPalette palette = widget->palette();
        bool changed = false;
        for (QPalette::ColorRole role : carriedRoles) {
            // Only colours the widget set itself; the rest follow anyway.
            if (!palette.isBrushSet(QPalette::Active, role))
                continue;
            const std::optional<QColor> colour =
                carried(palette.color(QPalette::Active, role), role, before, after);
            if (!colour || *colour == palette.color(QPalette::Active, role))
                continue;
            palette.setColor(role, *colour);
            changed = true;
        }
        if (changed)
            widget->setPalette(palette);
    }
}

} // namespace

QPalette lightPalette() {
    return paletteOf({.window = QColor(0xec, 0xec, 0xec),
                      .windowText = QColor(0x1d, 0x1d, 0x1f),
                      .base = QColor(0xff, 0xff, 0xff),
                      .alternateBase = QColor(0xf4, 0xf5, 0xf5),
                      .text = QColor(0x1d, 0x1d, 0x1f),
                      .button = QColor(0xfb, 0xfb, 0xfb),
                      .buttonText = QColor(0x1d, 0x1d, 0x1f),
                      .light = QColor(0xff, 0xff, 0xff),
                      .midlight = QColor(0xf0, 0xf0, 0xf0),
                      .mid = QColor(0xc8, 0xc8, 0xc8),
                      .dark = QColor(0x9a, 0x9a, 0x9a),
                      .shadow = QColor(0x5a, 0x5a, 0x5a),
                      .highlight = QColor(0x00, 0x7a, 0xff),
                      .highlightedText = QColor(0xff, 0xff, 0xff),
                      .link = QColor(0x00, 0x68, 0xda),
                      .linkVisited = QColor(0x80, 0x40, 0xc0),
                      .toolTipBase = QColor(0xf6, 0xf6, 0xf6),
                      .toolTipText = QColor(0x1d, 0x1d, 0x1f),
                      .placeholder = QColor(0x8e, 0x8e, 0x93),
                      .disabledText = QColor(0x80, 0x80, 0x85)});
}

QPalette darkPalette() {
    return paletteOf({.window = QColor(0x1e, 0x1e, 0x1e),
                      .windowText = QColor(0xf2, 0xf2, 0xf7),
                      .base = QColor(0x28, 0x28, 0x2a),
                      .alternateBase = QColor(0x30, 0x30, 0x33),
                      .text = QColor(0xf2, 0xf2, 0xf7),
                      .button = QColor(0x3a, 0x3a, 0x3c),
                      .buttonText = QColor(0xf2, 0xf2, 0xf7),
                      .light = QColor(0x55, 0x55, 0x58),
                      .midlight = QColor(0x45, 0x45, 0x48),
                      .mid = QColor(0x48, 0x48, 0x4a),
                      .dark = QColor(0x14, 0x14, 0x14),
                      .shadow = QColor(0x00, 0x00, 0x00),
                      .highlight = QColor(0x0a, 0x84, 0xff),
                      .highlightedText = QColor(0xff, 0xff, 0xff),
                      .link = QColor(0x41, 0x9c, 0xff),
                      .linkVisited = QColor(0xbf, 0x8c, 0xff),
                      .toolTipBase = QColor(0x2c, 0x2c, 0x2e),
                      .toolTipText = QColor(0xf2, 0xf2, 0xf7),
                      .placeholder = QColor(0x8e, 0x8e, 0x93),
                      .disabledText = QColor(0x8a, 0x8a, 0x8e)});
}

QPalette& originalPalette() {
    // The application's palette before the first switch: what "none" gives back.
    static QPalette original = QApplication::palette();
    return original;
}

void apply(Kind kind) {
    const QPalette& original = originalPalette();
    const QPalette before = QApplication::palette();
    switch (kind) {
    case Kind::none:
        QApplication::setPalette(original);
        break;
    case Kind::light:
        QApplication::setPalette(lightPalette());
        break;
    case Kind::dark:
        QApplication::setPalette(darkPalette());
        break;
    }
    carryOwnColours(before, QApplication::palette());
}

Kind kindFor(std::optional<ColorScheme> portal, ColorScheme desktop) {
    // The portal speaks for the desktop when it has a preference; "no
    // preference" there still lets the desktop's own settings say.
    const ColorScheme scheme =
        portal && *portal != ColorScheme::noPreference ? *portal : desktop;
    // A desktop that states no preference (GNOME's "default") gets the
    // designed light appearance, not the toolkit's stock palette.
    return scheme == ColorScheme::dark ? Kind::dark : Kind::light;
}

} // namespace orvane::Appearance

namespace orvane {

AppearanceFollower::AppearanceFollower(const DesktopSettings& desktop, QDBusConnection bus,
                                       QObject* parent)
    : QObject(parent), desktop_(desktop), portal_(new SettingsPortal(std::move(bus), this)) {
    Appearance::originalPalette(); // taken before any switch
    connect(&desktop_, &DesktopSettings::changed, this, &AppearanceFollower::follow);
    connect(portal_, &SettingsPortal::changed, this, &AppearanceFollower::follow);
    follow();
}

Appearance::Kind AppearanceFollower::wanted() const {
    return Appearance::kindFor(portal_->colorScheme(), desktop_.colorScheme());
}

void AppearanceFollower::follow() {
    const Appearance::Kind kind = wanted();
    if (kind == current_)
        return;
    current_ = kind;
    Appearance::apply(kind);
}

} // namespace orvane
