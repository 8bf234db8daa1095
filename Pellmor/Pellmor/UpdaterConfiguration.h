// Everything particular to one application that the updater needs: its name
// and identity, the signing team, the feed, the check interval, the swap, the
// executables a new copy must hold and where the updater's two settings live.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <variant>

namespace orvane {
class Defaults;
}

namespace orvane::pellmor {

// How the staged copy replaces the installed bundle.
class SwapStrategy {
public:
    struct Helper {
        QString relativePath;  // of the helper executable inside the bundle
        QStringList arguments; // appended to the helper's command line
        bool operator==(const Helper&) const = default;
    };

    static SwapStrategy builtIn() { return SwapStrategy(); }
    static SwapStrategy helper(QString relativePath, QStringList arguments) {
        SwapStrategy strategy;
        strategy.helper_ = Helper{std::move(relativePath), std::move(arguments)};
        return strategy;
    }

    bool isBuiltIn() const { return !helper_; }
    const std::optional<Helper>& helperInfo() const { return helper_; }

    // For a helper, bundlePath with its relative path appended; else none.
    std::optional<QString> helperURL(const QString& bundlePath) const;

    bool operator==(const SwapStrategy&) const = default;

private:
    std::optional<Helper> helper_;
};

struct UpdaterConfiguration {
    QString appName;
    QString bundleIdentifier;
    QString teamIdentifier;
    QUrl manifestURL;
    double checkInterval = 86400;
    SwapStrategy swap = SwapStrategy::builtIn();
    QStringList requiredExecutables;
    Defaults* defaults = nullptr; // shared, not owned
    QString automaticChecksKey;
    QString lastCheckKey;

    // The running bundle's Info.json "displayName" when it is text, else its
    // "name", else the process's name.
    static QString mainBundleName();
};

} // namespace orvane::pellmor
