/*
 * Gives each scratch identifier its own directory below one private base directory, and clears out
 * old ones. The base comes from defaultTemporaryDirectory or the caller and is the object's one
 * piece of state; the file system itself records which folders exist. prepare and remove check the
 * identifier before they build a path from it, while folder only joins text. With an empty base,
 * prepare refuses and both removals do nothing.
 */
#include "TrelixService/ScratchFolders.h"

#include "TrelixService/ServiceLog.h"
#include "TrelixServiceFramework/UUID.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace trelix {
namespace {

namespace fs = std::filesystem;
constexpr const char* folderPrefix = "scratch-";

// A directory of ours that nobody else may use: created 0700, or already
// there as a real directory owned by this user without group or other access.
bool privateDirectory(const std::string& path) {
    // Tries to create first and looks only when the name is taken, so no gap lies between a check
    // and the creation.
    if (::mkdir(path.c_str(), 0700) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    struct stat info {};
    // lstat does not follow links, so a symbolic link under this name fails S_ISDIR. Mode 0750 &
    // 077 leaves 050 and is refused; 0700 leaves 0.
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

} // namespace

std::string ScratchFolders::defaultTemporaryDirectory() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        std::string orvane = std::string(runtime) + "/orvane";
        // mkdir makes one level at a time, so the parent must come first; && skips the child when
        // the parent fails.
        if (privateDirectory(orvane) && privateDirectory(orvane + "/TrelixService"))
            return orvane + "/TrelixService";
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
    std::string user = base + "/orvane-" + std::to_string(::geteuid());
    if (privateDirectory(user) && privateDirectory(user + "/TrelixService"))
        return user + "/TrelixService";
    std::string pattern = base + "/TrelixService.XXXXXX";
    // mkdtemp writes the chosen name over the X's, so pattern is the real path from here on. The
    // name differs on each run, so later runs do not find these folders.
    if (::mkdtemp(pattern.data())) {
        serviceLog("ScratchFolders.defaultTemporaryDirectory->using %s", pattern.c_str());
        return pattern;
    }
    serviceLog("ScratchFolders.defaultTemporaryDirectory->no private folder (%d)", errno);
    return {};
}

ScratchFolders::ScratchFolders(std::string temporaryDirectory)
    : directory_(std::move(temporaryDirectory)) {}

std::string ScratchFolders::folder(const std::string& id) const {
    return directory_ + "/" + folderPrefix + id;
}

ScratchFolders::Preparation ScratchFolders::prepare(const std::string& id) const {
    if (directory_.empty() || !UUID::parse(id))
        return Preparation::refused;
    std::string path = folder(id);
    if (::mkdir(path.c_str(), 0700) == 0)
        return Preparation::created;
    if (errno != EEXIST)
        return Preparation::refused;
    struct stat info {};
    // A link is refused even when it points to a directory of this user.
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid())
        return Preparation::existing;
    return Preparation::refused;
}

void ScratchFolders::remove(const std::string& id) const {
    if (directory_.empty() || !UUID::parse(id))
        return;
    std::error_code ignored;
    fs::remove_all(folder(id), ignored); // removes a link itself, never what it points to
}

void ScratchFolders::sweepStale(const std::set<std::string>& keep,
                                std::chrono::seconds maximumAge) const {
    if (directory_.empty())
        return;
    std::error_code error;
    fs::directory_iterator entries(directory_, error);
    if (error)
        return;
    // With the default 3600 seconds, a sweep at 12:00 has its cutoff at 11:00: a folder modified
    // at 11:00 stays, one from 10:59 goes.
    auto cutoff = fs::file_time_type::clock::now() - maximumAge;
    for (const auto& entry : entries) {
        std::string name = entry.path().filename().string();
        if (name.rfind(folderPrefix, 0) != 0)
            continue;
        // What follows the prefix is compared as plain text, so keep must spell the identifiers as
        // folder received them.
        if (keep.count(name.substr(std::char_traits<char>::length(folderPrefix))))
            continue;
        std::error_code statusError;
        auto status = entry.symlink_status(statusError);
        if (statusError || !fs::is_directory(status))
            continue;
        // A directory's time changes when entries are added or removed, not when a file inside
        // grows. A long job's folder can therefore look old, and keep is what spares it.
        auto modified = fs::last_write_time(entry.path(), statusError);
        if (statusError || modified >= cutoff)
            continue;
        std::error_code ignored;
        fs::remove_all(entry.path(), ignored);
    }
}

} // namespace trelix
