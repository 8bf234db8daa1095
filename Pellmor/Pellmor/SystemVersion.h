// The running system's version: Debian's VERSION_ID from os-release, as
// major, minor and patch.
#pragma once

#include <QString>
#include <optional>

namespace orvane::pellmor {

struct SystemVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;

    QString dottedText() const;

    // From an os-release text; none when it names no readable VERSION_ID.
    static std::optional<SystemVersion> fromOsRelease(const QByteArray& text);
    // /etc/os-release, else /usr/lib/os-release; none when neither tells.
    static std::optional<SystemVersion> current();
};

} // namespace orvane::pellmor
