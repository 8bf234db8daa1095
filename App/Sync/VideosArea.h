// The "Videos" area of the sync folder, reached only through its own
// descriptor, opened without following a symbolic link: a link planted in
// place of the area, or of a file in it, never leads the desktop to files
// outside the folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace orvane {

class VideosArea {
public:
    explicit VideosArea(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // A file (not a link) of that name is there.
    bool has(const std::string& name) const;
    // Its size; none when there is no such file.
    std::optional<std::int64_t> size(const std::string& name) const;
    // Deletes the name; every failure is ignored.
    void remove(const std::string& name) const;
    // Moves the file at from to the name, replacing what stands there in one
    // step. Across file systems it is copied into a hidden temporary beside
    // the target, synced, and renamed over it. Throws std::system_error, the
    // target then untouched; from is removed only on success.
    void moveIn(const std::filesystem::path& from, const std::string& name) const;

    // ".<name>.icloud": what the synced folder leaves for a file not here yet.
    static std::string placeholder(const std::string& name) { return "." + name + ".icloud"; }

private:
    std::filesystem::path folder_;
};

} // namespace orvane
