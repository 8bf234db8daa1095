// The application's light and dark appearance. Qt has no colour scheme of
// its own to switch, so the two appearances are two application palettes;
// "none" gives back the palette the application had before the first
// switch. Views take their colours from the palette when they paint, so
// every view follows a switch; colours a view fixed from the old palette
// (a dimmed label, a panel in the base colour) are carried over to the new
// one. AppearanceFollower keeps the application in the desktop's scheme.
#pragma once

#include "Platform/Desktop/ColorScheme.h"

#include <QDBusConnection>
#include <QObject>
#include <QPalette>
#include <optional>

namespace orvane {

class DesktopSettings;
class SettingsPortal;

namespace Appearance {

enum class Kind { none, light, dark };

QPalette lightPalette();
QPalette darkPalette();

// Switches every window of the application to kind.
void apply(Kind kind);

// The appearance for what the Settings portal says (none: no portal) and
// what the desktop's own settings say: dark only when asked for, the
// designed light one otherwise.
Kind kindFor(std::optional<ColorScheme> portal, ColorScheme desktop);

} // namespace Appearance

// Follows the desktop's colour scheme at start and live: the Settings
// portal on bus, else the desktop's own settings.
class AppearanceFollower : public QObject {
    Q_OBJECT
public:
    AppearanceFollower(const DesktopSettings& desktop, QDBusConnection bus,
                       QObject* parent = nullptr);

    // What the desktop asks for now, and what was applied last. Only a
    // change of what the desktop asks for switches, so a switch made by
    // someone else (the screenshot tour) stays until the desktop changes.
    Appearance::Kind wanted() const;
    Appearance::Kind current() const { return current_; }

private:
    void follow();

    const DesktopSettings& desktop_;
    SettingsPortal* portal_;
    Appearance::Kind current_ = Appearance::Kind::none;
};

} // namespace orvane
