// The desktop's own settings that change how Orvane behaves: what a
// double-click on a title bar does, where the window buttons go, whether
// animations are wanted and the colour scheme the user chose. Read once and
// then kept up to date from the desktop's change notifications (changed()
// tells), so a query costs nothing and a change of the setting applies at
// once. The window chrome, the animation helpers and the appearance take a
// DesktopSettings so that tests can hand them fixed values.
#pragma once

#include "Platform/Desktop/ColorScheme.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace orvane {

class DesktopSettings : public QObject {
    Q_OBJECT
public:
    ~DesktopSettings() override = default;

    // The desktop's raw value for a double-click on a title bar (GNOME's
    // "toggle-maximize", "minimize", "none", …); none when the desktop does
    // not say.
    virtual std::optional<QString> titlebarDoubleClick() const = 0;
    // The desktop's raw window-button layout (GNOME's "close,minimize,maximize:"
    // form); none when the desktop does not say.
    virtual std::optional<QString> buttonLayout() const = 0;
    // False when the user asked the desktop for less motion; true when the
    // desktop does not say.
    virtual bool animationsEnabled() const = 0;
    // Light or dark as the desktop's own settings ask; noPreference when
    // they do not say.
    virtual ColorScheme colorScheme() const = 0;

    // The reader the application uses: the desktop's settings through GIO.
    static const DesktopSettings& system();

    // The title-bar double-click value in the words the window chrome
    // understands: "Maximize", "Minimize" or "None" for the three values
    // GNOME shares with it; any other value is passed on unchanged (and
    // then falls back to the chrome's default), none stays none.
    static std::optional<QString> doubleClickDefaultsValue(const std::optional<QString>& raw);

    // GNOME's scheme from its "color-scheme" value ("prefer-dark",
    // "prefer-light", "default") and, where that says nothing, from the
    // name of its GTK theme (one ending in "-dark" is dark).
    static ColorScheme gnomeColorScheme(const std::optional<QString>& colorScheme,
                                        const std::optional<QString>& gtkTheme);

signals:
    // After any of the values changed.
    void changed();
};

// GNOME's settings through GIO: "action-double-click-titlebar" and
// "button-layout" of "org.gnome.desktop.wm.preferences", and "enable-animations",
// "color-scheme" and "gtk-theme" of "org.gnome.desktop.interface". Each is
// read when the reader is made and followed through GIO's change signal,
// which arrives on the thread's main loop. A schema or key that is not
// installed reads as "not said" (GIO would abort the process when asked for
// it directly).
class GioDesktopSettings final : public DesktopSettings {
    Q_OBJECT
public:
    struct Source {
        QString schema;
        QString key;
    };
    struct Sources {
        Source doubleClick{QStringLiteral("org.gnome.desktop.wm.preferences"),
                           QStringLiteral("action-double-click-titlebar")};
        Source buttonLayout{QStringLiteral("org.gnome.desktop.wm.preferences"),
                            QStringLiteral("button-layout")};
        Source animations{QStringLiteral("org.gnome.desktop.interface"),
                          QStringLiteral("enable-animations")};
        Source colorScheme{QStringLiteral("org.gnome.desktop.interface"),
                           QStringLiteral("color-scheme")};
        Source gtkTheme{QStringLiteral("org.gnome.desktop.interface"),
                        QStringLiteral("gtk-theme")};
    };

    GioDesktopSettings();
    explicit GioDesktopSettings(Sources sources);
    ~GioDesktopSettings() override;

    std::optional<QString> titlebarDoubleClick() const override;
    std::optional<QString> buttonLayout() const override;
    bool animationsEnabled() const override;
    ColorScheme colorScheme() const override;

private:
    struct Watched;
    std::unique_ptr<Watched> watched_;
};

// Settings that stay as given until a test sets them: for tests and for
// views that must not follow the desktop.
class FixedDesktopSettings final : public DesktopSettings {
    Q_OBJECT
public:
    std::optional<QString> doubleClick;
    std::optional<QString> buttons;
    bool animations = true;
    ColorScheme scheme = ColorScheme::noPreference;

    std::optional<QString> titlebarDoubleClick() const override { return doubleClick; }
    std::optional<QString> buttonLayout() const override { return buttons; }
    bool animationsEnabled() const override { return animations; }
    ColorScheme colorScheme() const override { return scheme; }

    // Changes the button layout and tells, as the desktop would.
    void setButtonLayout(std::optional<QString> value) {
        buttons = std::move(value);
        emit changed();
    }
    // Changes the scheme and tells, as the desktop would.
    void setColorScheme(ColorScheme value) {
        scheme = value;
        emit changed();
    }
};

} // namespace orvane
