// The layout of the sync folder that the desktop and the phone/tablet
// applications share: its six areas, the file of every record in them, the
// summary at its root, and the name under which a video is sent. A plain
// value: no state, no polling.
#pragma once

#include "SyncCodecs.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace orvane::sync {

class SyncFolder {
public:
    static constexpr const char* containerID = "iCloud.app.orvane";
    static constexpr const char* macContainerName = "iCloud~app~orvane";
    static constexpr const char* overrideVariable = "ORVANE_SYNC_DIR";

    // No sync folder: it never exists and nothing is made under it.
    SyncFolder() = default;
    explicit SyncFolder(std::filesystem::path root) : root_(std::move(root)) {}

    // ORVANE_SYNC_DIR (read at each call; a relative path taken from the
    // current folder; set but empty, no sync folder at all), else the folder
    // the user chose, else the iCloud Drive container under home. In
    // directory form (a trailing separator); a root that is a symbolic link
    // is given as the folder it leads to, since records are never reached
    // through a link.
    static SyncFolder macDefault(const std::filesystem::path& home,
                                 const std::filesystem::path& chosen = {});

    // True for the folder of the default constructor.
    bool isNone() const { return root_.empty(); }

    const std::filesystem::path& root() const { return root_; }

    std::filesystem::path videos() const { return root_ / "Videos"; }
    std::filesystem::path meta() const { return root_ / "Meta"; }
    std::filesystem::path positions() const { return root_ / "Positions"; }
    std::filesystem::path devices() const { return root_ / "Devices"; }
    std::filesystem::path requests() const { return root_ / "Requests"; }
    std::filesystem::path status() const { return root_ / "Status"; }
    std::filesystem::path library() const { return root_ / "Library.json"; }

    // Names that are not plain (see isPlainName) throw std::invalid_argument:
    // they never become paths.
    std::filesystem::path video(std::string_view file) const;
    std::filesystem::path metaFile(std::string_view id) const;
    std::filesystem::path thumbnail(std::string_view id) const;
    std::filesystem::path positionsFile(std::string_view device) const;
    std::filesystem::path deviceFile(std::string_view device) const;
    std::filesystem::path requestFile(const Uuid& id) const;
    std::filesystem::path statusFile(const Uuid& id) const;

    // The six areas in order, parents (the root too) created as needed, mode
    // 0700; an existing directory is fine. Throws
    // std::filesystem::filesystem_error at the first failure; later areas
    // are not attempted; isNone() throws std::invalid_argument.
    void create() const;

    // A directory (or a link to one) is at the root; never for isNone().
    bool exists() const;

    // The file name of a sent video: the title with the characters no file
    // name may carry made blanks (the rule of the download names: path and
    // shell characters, control and invisible format characters), trimmed
    // and rid of leading dots, cut to 100 characters and to 240 bytes in
    // all, followed by " [<id>].mp4".
    static std::string filename(std::string_view title, std::string_view id);

    bool operator==(const SyncFolder&) const = default;

private:
    std::filesystem::path root_;
};

} // namespace orvane::sync
