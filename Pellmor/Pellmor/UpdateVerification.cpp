/*
 * Answers separate questions about a downloaded update: whether its digest matches, whether the
 * bundle is signed as required, whether its version is the announced one and newer than the
 * running one, and whether its needed executables are there. The checks share no state; those that
 * can refuse return an InstallFailure with a reason the user can read, or none for a pass. findApp
 * locates a bundle inside a folder and gives the kind of path the bundle checks take.
 * requirementString and verifySignature belong together, because the second picks identifier and
 * team out of the text the first builds.
 */
#include "UpdateVerification.h"

#include "AppVersion.h"
#include "BundleInfo.h"
#include "PellmorStrings.h"
#include "Platform/CodeSignature/CodeSignature.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace orvane::pellmor::UpdateVerification {
namespace {

constexpr const char* signatureComment =
    "Reason inside \"The download isn't correctly signed: %@\"; \"it\" is the downloaded app.";
constexpr const char* signatureCommentIts =
    "Reason inside \"The download isn't correctly signed: %@\"; \"its\" is the downloaded app's.";
// The status a malformed requirement reports, as the platform numbers it.
constexpr int requirementInvalidStatus = -67052;

// The quoted value that follows marker in requirement, or none.
std::optional<QString> quotedAfter(const QString& requirement, const QString& marker) {
    // For a requirement that begins with anchor apple generic and identifier "a.b", the identifier
    // marker is found at 20 and is 17 characters long, so start is 37, end is 40 and the result is
    // a.b.
    const qsizetype at = requirement.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    const qsizetype start = at + marker.size();
    // Nothing is unescaped: the value ends at the first quote after the marker, so it can't
    // contain one itself.
    const qsizetype end = requirement.indexOf(QLatin1Char('"'), start);
    if (end < 0)
        return std::nullopt;
    return requirement.mid(start, end - start);
}

InstallFailure noReadableVersion() {
    return InstallFailure::signature(
        localized("the download has no readable version",
                  "Reason inside \"The download isn't correctly signed: %@\"."));
}

} // namespace

QString sha256(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

std::optional<QString> sha256OfFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads from the device, so a large archive needn't be loaded whole. False means that the end
    // wasn't reached, and the digest of a part must not be given out as the file's.
    if (!hash.addData(&file))
        return std::nullopt;
    return QString::fromLatin1(hash.result().toHex());
}

bool digestMatches(const QString& actualDigest, const QString& expected) {
    // Only the expected side is normalized, as the digests made here come from toHex, which writes
    // lower case. The length test also keeps two empty texts from matching.
    const QString wanted = expected.trimmed().toLower();
    return wanted.size() == 64 && wanted == actualDigest;
}

bool hashMatches(const QByteArray& data, const QString& expected) {
    return digestMatches(sha256(data), expected);
}

QString requirementString(const QString& bundleIdentifier, const QString& teamIdentifier) {
    // Wording and spacing matter: verifySignature looks for the identifier and team clauses by
    // their exact text, so a change here needs the same change in its markers.
    return QStringLiteral("anchor apple generic") + QStringLiteral(" and identifier \"") +
           bundleIdentifier + QLatin1Char('"') +
           QStringLiteral(" and certificate leaf[subject.OU] = \"") + teamIdentifier +
           QLatin1Char('"') + QStringLiteral(" and certificate 1[field.1.2.840.113635.100.6.2.6]") +
           QStringLiteral(" and certificate leaf[field.1.2.840.113635.100.6.1.13]");
}

std::optional<InstallFailure> verifySignature(const QString& bundlePath,
                                              const QString& requirement) {
    return verifySignature(bundlePath, requirement, CodeSignature::pinnedKey());
}

std::optional<InstallFailure> verifySignature(const QString& bundlePath, const QString& requirement,
                                              const QByteArray& anchorKey) {
    struct stat info {};
    // lstat doesn't follow links, so a symbolic link to a bundle is refused just like a missing
    // one.
    if (::lstat(QFile::encodeName(bundlePath).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return InstallFailure::signature(localizedFormat(
            "the bundle couldn't be read (OSStatus %d)",
            "Reason inside \"The download isn't correctly signed: %@\". The argument is a system "
            "error code.",
            {QString::number(-67068)}));
    const auto identifier = quotedAfter(requirement, QStringLiteral(" and identifier \""));
    const auto team =
        quotedAfter(requirement, QStringLiteral(" and certificate leaf[subject.OU] = \""));
    // A text without the fixed start, or lacking either quoted value, is refused before any
    // signature work, since verify is given both values.
    if (!requirement.startsWith(QLatin1String("anchor apple generic")) || !identifier || !team)
        return InstallFailure::signature(localizedFormat(
            "the requirement couldn't be compiled (OSStatus %d)",
            "Reason inside \"The download isn't correctly signed: %@\". The argument is a system "
            "error code.",
            {QString::number(requirementInvalidStatus)}));

    using CodeSignature::Verdict;
    switch (CodeSignature::verify(bundlePath, {anchorKey, *identifier, *team}).verdict) {
    case Verdict::valid:
        return std::nullopt;
    case Verdict::notSigned:
        return InstallFailure::signature(localized("it isn't signed", signatureComment));
    case Verdict::invalidSignature:
        return InstallFailure::signature(
            localized("its signature is invalid — the download may be damaged or altered",
                      signatureCommentIts));
    case Verdict::wrongSigner:
        return InstallFailure::signature(
            localized("it isn't signed by the expected developer certificate", signatureComment));
    case Verdict::contentsDiffer:
        return InstallFailure::signature(
            localized("its contents don't match its signature", signatureCommentIts));
    }
    return std::nullopt;
}

std::optional<QString> shortVersion(const QString& bundlePath) {
    return BundleInfo::text(bundlePath, "shortVersion");
}

std::optional<InstallFailure> checkNewer(const QString& candidate, const QString& runningVersion) {
    const auto candidateText = shortVersion(candidate);
    const auto candidateVersion = candidateText ? AppVersion::parse(*candidateText) : std::nullopt;
    if (!candidateVersion)
        return noReadableVersion();
    const auto running = AppVersion::parse(runningVersion);
    if (!running || *running < *candidateVersion)
        return std::nullopt;
    // An equal version ends here as well: with 2.1 running, a download of 2.1 is refused just as
    // 2.0 is.
    return InstallFailure::notNewer(*candidateText);
}

std::optional<InstallFailure> checkAnnounced(const QString& candidate, const QString& announced) {
    const auto candidateText = shortVersion(candidate);
    const auto candidateVersion = candidateText ? AppVersion::parse(*candidateText) : std::nullopt;
    if (!candidateVersion)
        return noReadableVersion();
    const auto announcedVersion = AppVersion::parse(announced);
    // Compares parsed versions, not their texts. An announced version that can't be parsed falls
    // through to the mismatch below.
    if (announcedVersion && *announcedVersion == *candidateVersion)
        return std::nullopt;
    return InstallFailure::signature(localizedFormat(
        "the download is version %@, not the %@ offered",
        "Reason inside \"The download isn't correctly signed: %@\". The arguments are version "
        "numbers.",
        {*candidateText, announced}));
}

std::optional<InstallFailure> checkRequiredExecutables(const QStringList& relativePaths,
                                                       const QString& bundlePath) {
    // Stops at the first path that fails, so the message names one file even when several are
    // missing; an empty list passes.
    for (const QString& relative : relativePaths) {
        const QFileInfo file(bundlePath + QLatin1Char('/') + relative);
        if (!file.isFile() || !file.isExecutable())
            return InstallFailure::install(localizedFormat(
                "the download has no %@",
                "Reason inside \"Couldn't replace the installed app: %@\". The argument is a path "
                "inside the app, e.g. \"Contents/Helpers/tool\".",
                {relative}));
    }
    return std::nullopt;
}

std::optional<QString> findApp(const QString& folder) {
    // Sorted by name, so that among several matching folders the choice doesn't depend on the
    // order in which the file system lists them.
    const QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        struct stat info {};
        struct stat infoFile {};
        // With lstat on both, a linked folder or a linked Info.json doesn't count. A regular
        // Info.json directly inside is what marks a folder as an app; the folder's own name plays
        // no part.
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
            ::lstat(QFile::encodeName(path + QStringLiteral("/Info.json")).constData(),
                    &infoFile) == 0 &&
            S_ISREG(infoFile.st_mode))
            return path;
    }
    return std::nullopt;
}

} // namespace orvane::pellmor::UpdateVerification
