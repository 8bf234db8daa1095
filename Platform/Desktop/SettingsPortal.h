// The colour scheme the desktop's Settings portal announces
// ("org.freedesktop.appearance" "color-scheme"): asked once without
// waiting (the answer arrives on the event loop), then followed through the
// portal's SettingChanged signal. Without a bus or a portal it says nothing.
#pragma once

#include "Platform/Desktop/ColorScheme.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <optional>

namespace orvane {

class SettingsPortal : public QObject {
    Q_OBJECT
public:
    static constexpr const char* service = "org.freedesktop.portal.Desktop";
    static constexpr const char* path = "/org/freedesktop/portal/desktop";
    static constexpr const char* interface = "org.freedesktop.portal.Settings";
    static constexpr const char* appearanceNamespace = "org.freedesktop.appearance";
    static constexpr const char* colorSchemeKey = "color-scheme";

    explicit SettingsPortal(QDBusConnection bus, QObject* parent = nullptr);

    // Whether the portal's change signal is followed.
    bool isSubscribed() const { return subscribed_; }
    // None until the portal has answered, or when there is none.
    std::optional<ColorScheme> colorScheme() const { return scheme_; }

    // The portal's value (a uint32, possibly inside further variants) as a
    // scheme; none for anything else.
    static std::optional<ColorScheme> schemeFrom(const QVariant& value);

signals:
    void changed();

public slots:
    // The portal's SettingChanged (the bus delivers only to public slots).
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void start();
    void subscribe();
    void ask(const QString& method);
    void set(std::optional<ColorScheme> scheme);

    QDBusConnection bus_;
    std::optional<ColorScheme> scheme_;
    bool subscribed_ = false;
};

} // namespace orvane
