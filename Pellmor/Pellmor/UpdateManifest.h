// The update feed's manifest: the newest release's version, its manual
// download page, the lowest system it runs on, notes, and the archive to
// install in place with its SHA-256 and size.
#pragma once

#include "Platform/Json/Json.h"

#include <QString>
#include <QUrl>
#include <cstdint>
#include <optional>

namespace orvane::pellmor {

struct InstallableArchive {
    QUrl url;
    QString sha256;
};

struct UpdateManifest {
    QString version;
    QUrl url;
    std::optional<QString> minimumSystemVersion{};
    std::optional<QString> notes{};
    std::optional<QUrl> archive{};
    std::optional<QString> sha256{};
    std::optional<std::int64_t> archiveSize{};

    // The archive and its digest when the manifest offers an install in
    // place: a digest of exactly 64 characters (its digits are judged when
    // the download is compared), and an archive the updater may fetch.
    std::optional<InstallableArchive> installableArchive() const;

    // The manual download page, only when it is an https address.
    std::optional<QUrl> openableURL() const;

    static UpdateManifest fromJson(const json::ObjectReader& reader);
    void toJson(json::ObjectWriter& writer) const;

    bool operator==(const UpdateManifest&) const = default;
};

// The feed and archives are fetched over https only. Under the test feed
// override (ORVANE_UPDATE_FEED, which the application keeps only in its test
// modes) plain http to this machine is allowed as well.
bool isArchiveAddressAllowed(const QUrl& url);
// Plain http to this machine under the test feed override.
bool isTestAddress(const QUrl& url);

} // namespace orvane::pellmor
