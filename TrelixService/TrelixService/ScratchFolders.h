// The per-identifier scratch folders of jobs ("scratch-<UUID>"), inside the
// service's private temporary directory.
#pragma once

#include <chrono>
#include <set>
#include <string>

namespace trelix {

class ScratchFolders {
public:
    // The service's temporary directory, stable across restarts of the
    // service: $XDG_RUNTIME_DIR/orvane/TrelixService, else
    // ${TMPDIR:-/tmp}/orvane-<uid>/TrelixService. Each level is created 0700
    // or, when it exists, must be a real directory of this user that nobody
    // else can enter; otherwise a new private folder (mkdtemp) is used.
    static std::string defaultTemporaryDirectory();

    explicit ScratchFolders(std::string temporaryDirectory);
    const std::string& temporaryDirectory() const { return directory_; }

    // Where the folder of a scratch identifier lies.
    std::string folder(const std::string& id) const;

    enum class Preparation { created, existing, refused };
    // Creates the folder 0700, or accepts an existing one when it is a real
    // directory owned by this user; refused otherwise (also when id is not a
    // UUID, so that it can never name another path).
    Preparation prepare(const std::string& id) const;
    // Removes the folder and its contents; errors are ignored.
    void remove(const std::string& id) const;
    // Removes the scratch folders last modified more than maximumAge ago,
    // except those of the identifiers in keep; errors are ignored.
    void sweepStale(const std::set<std::string>& keep,
                    std::chrono::seconds maximumAge = std::chrono::seconds(3600)) const;

private:
    std::string directory_;
};

} // namespace trelix
