/*
 * Converts the feed's manifest from and to JSON and decides which of its addresses may be used.
 * isArchiveAddressAllowed is the gate for fetching: it accepts https, or what isTestAddress lets
 * through. installableArchive applies it to the manifest's archive, while openableURL has its own
 * rule for the page, with no test exception.
 */
#include "UpdateManifest.h"

#include <arpa/inet.h>
#include <cstring>

namespace orvane::pellmor {

namespace {

// An address written as digits (a name such as "localhost" is not one) in
// 127.0.0.0/8, or ::1, or an IPv4 loopback address mapped into IPv6.
bool isLoopbackLiteral(const QString& host) {
    const QByteArray text = host.toLatin1();
    in_addr v4{};
    if (::inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.constData(), &v6) != 1)
        return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6))
        return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

} // namespace

std::optional<InstallableArchive> UpdateManifest::installableArchive() const {
    if (!archive || !sha256 || sha256->size() != 64 || !isArchiveAddressAllowed(*archive))
        return std::nullopt;
    return InstallableArchive{*archive, *sha256};
}

std::optional<QUrl> UpdateManifest::openableURL() const {
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty())
        return std::nullopt;
    return url;
}

UpdateManifest UpdateManifest::fromJson(const json::ObjectReader& reader) {
    UpdateManifest manifest;
    // The keys must match those in toJson, or a manifest written there can't be read back.
    manifest.version = reader.required<QString>("version");
    manifest.url = reader.required<QUrl>("url");
    manifest.minimumSystemVersion = reader.optional<QString>("minimumSystemVersion");
    manifest.notes = reader.optional<QString>("notes");
    manifest.archive = reader.optional<QUrl>("archive");
    manifest.sha256 = reader.optional<QString>("sha256");
    manifest.archiveSize = reader.optional<std::int64_t>("archiveSize");
    return manifest;
}

void UpdateManifest::toJson(json::ObjectWriter& writer) const {
    writer.set("version", version);
    writer.set("url", url);
    writer.optional("minimumSystemVersion", minimumSystemVersion);
    writer.optional("notes", notes);
    writer.optional("archive", archive);
    writer.optional("sha256", sha256);
    writer.optional("archiveSize", archiveSize);
}

bool isArchiveAddressAllowed(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    return url.scheme().toLower() == QLatin1String("https") || isTestAddress(url);
}

bool isTestAddress(const QUrl& url) {
    // An unset variable counts as empty, so without the override plain http is refused even for
    // loopback.
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("http") ||
        qEnvironmentVariableIsEmpty("ORVANE_UPDATE_FEED"))
        return false;
    return isLoopbackLiteral(url.host());
}

} // namespace orvane::pellmor
