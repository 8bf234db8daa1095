// The per-user folders and the bundle's own folders. The bundle is found
// relative to the running executable, so it can live anywhere.
#pragma once

#include "Platform/Core/UniqueFd.h"

#include <QString>
#include <stdexcept>

namespace orvane {

class PlacesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace Places {

// $XDG_DATA_HOME/Orvane (created on first use).
QString applicationSupport();
// The same folder, not created.
QString applicationSupportPath();
// $XDG_CONFIG_HOME/Orvane (created on first use).
QString configuration();
// The user's Movies folder (~/Videos); not created.
QString movies();

// A private folder of this user on disk, mode 0700: $XDG_CACHE_HOME/Orvane/tmp
// (downloads stage whole tracks in it), else, when there is no cache folder,
// a fresh mkdtemp folder under $TMPDIR.
// Throws PlacesError when the folder exists but is not a directory owned by
// this user (a planted symlink or someone else's folder).
QString temporary();

struct NewFile {
    UniqueFd fd;
    QString path;
};
// Creates a new file with a unique name from prefix and suffix in folder,
// with O_EXCL|O_NOFOLLOW and mode 0600; throws PlacesError on failure.
NewFile createUniqueFile(const QString& folder, const QString& prefix, const QString& suffix);

// The bundle root (the folder holding Info.json): ORVANE_BUNDLE_DIR when set
// (tests run from outside the bundle), else the nearest ancestor of the
// executable's folder that holds Info.json; empty when there is none.
QString bundleRoot();
QString bundleResources();     // <bundle>/Resources
QString bundleEngine();        // <bundle>/Resources/engine
QString bundleServiceFolder(); // <bundle>/libexec/TrelixService

// Makes path a directory of this user with mode 0700, creating it (and its
// parents) when missing; throws PlacesError when it cannot be trusted.
void ensurePrivateDirectory(const QString& path);

} // namespace Places
} // namespace orvane
