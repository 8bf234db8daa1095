// The desktop's own settings that change how Orvane behaves: what a
// double-click on a title bar does and whether animations are wanted. Read
// afresh at every use, so a change of the setting applies at once. The
// window chrome and the animation helpers take a DesktopSettings so that
// tests can hand them fixed values.
#pragma once

#include <QString>
#include <optional>

namespace orvane {

class DesktopSettings {
public:
    virtual ~DesktopSettings() = default;

    // The desktop's raw value for a double-click on a title bar (GNOME's
    // "toggle-maximize", "minimize", "none", …); none when the desktop does
    // not say.
    virtual std::optional<QString> titlebarDoubleClick() const = 0;
    // False when the user asked the desktop for less motion; true when the
    // desktop does not say.
    virtual bool animationsEnabled() const = 0;

    // The reader the application uses: the desktop's settings through GIO.
    static const DesktopSettings& system();

    // The title-bar double-click value in the words the window chrome
    // understands: "Maximize", "Minimize" or "None" for the three values
    // GNOME shares with it; any other value is passed on unchanged (and
    // then falls back to the chrome's default), none stays none.
    static std::optional<QString> doubleClickDefaultsValue(const std::optional<QString>& raw);
};

// GNOME's settings through GIO: "action-double-click-titlebar" of
// "org.gnome.desktop.wm.preferences" and "enable-animations" of
// "org.gnome.desktop.interface". A schema or key that is not installed reads
// as "not said" (GIO would abort the process when asked for it directly).
class GioDesktopSettings final : public DesktopSettings {
public:
    struct Source {
        QString schema;
        QString key;
    };
    static Source defaultDoubleClickSource();
    static Source defaultAnimationsSource();

    GioDesktopSettings(Source doubleClick = defaultDoubleClickSource(),
                       Source animations = defaultAnimationsSource());

    std::optional<QString> titlebarDoubleClick() const override;
    bool animationsEnabled() const override;

private:
    Source doubleClick_;
    Source animations_;
};

// Settings that stay as given: for tests and for views that must not follow
// the desktop.
class FixedDesktopSettings final : public DesktopSettings {
public:
    std::optional<QString> doubleClick;
    bool animations = true;

    std::optional<QString> titlebarDoubleClick() const override { return doubleClick; }
    bool animationsEnabled() const override { return animations; }
};

} // namespace orvane
