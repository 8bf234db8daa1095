// The checks a downloaded update must pass before it is installed: the
// archive's SHA-256, the bundle's signature against the designated
// requirement, its version and the executables it must hold.
#pragma once

#include "InstallFailure.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace orvane::pellmor::UpdateVerification {

QString sha256(const QByteArray& data);
// Lower-case hex SHA-256 of a file, read in pieces; none when unreadable.
std::optional<QString> sha256OfFile(const QString& path);
// expected trimmed and lower-cased must be 64 characters equal to the digest.
bool digestMatches(const QString& actualDigest, const QString& expected);
bool hashMatches(const QByteArray& data, const QString& expected);

// The designated requirement for an identifier and a team. Its anchor clause
// stands for the key updates are signed with.
QString requirementString(const QString& bundleIdentifier, const QString& teamIdentifier);

// A signature failure, or none when the bundle is signed as the requirement
// says, by anchorKey (the build's pinned key unless given).
std::optional<InstallFailure> verifySignature(const QString& bundlePath, const QString& requirement,
                                              const QByteArray& anchorKey);
std::optional<InstallFailure> verifySignature(const QString& bundlePath,
                                              const QString& requirement);

// Info.json "shortVersion" of a bundle; none when unreadable or not text.
std::optional<QString> shortVersion(const QString& bundlePath);

std::optional<InstallFailure> checkNewer(const QString& candidate, const QString& runningVersion);
std::optional<InstallFailure> checkAnnounced(const QString& candidate, const QString& announced);
std::optional<InstallFailure> checkRequiredExecutables(const QStringList& relativePaths,
                                                       const QString& bundlePath);

// The first real folder directly inside folder, by name, that holds an
// Info.json file; none when there is none.
std::optional<QString> findApp(const QString& folder);

} // namespace orvane::pellmor::UpdateVerification
