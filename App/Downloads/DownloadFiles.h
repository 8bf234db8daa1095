// What the download manager and the library store need of downloaded files:
// where downloads go, whether a file is a complete MP4, and how a download is
// removed again. No state; the library links this without the manager.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace orvane {

class DownloadFiles {
public:
    // The folder named by the "downloadFolder" preference, else
    // defaultFolder(); created when missing (a failure is ignored).
    static QString folder();
    // The same path without touching the disk: read from the preferences in
    // memory, fit for the window's thread.
    static QString folderPath();
    // The user's Movies folder plus "Orvane".
    static QString defaultFolder();
    // The space available on the volume that holds folder, or will hold it
    // once it is made (that of its nearest existing parent), so asking
    // creates nothing; none when the volume cannot tell. Waits on the disk.
    static std::optional<std::int64_t> freeBytes(const QString& folder);

    // Deletes a file that lies in a temporary folder (the platform's or our
    // private one) and moves a file in the download folder to the Trash.
    // Only regular files and links are discarded (a link as the link, never
    // what it points to). Anything else, folders included, and every failure
    // leave the path where it is.
    static void discard(const QString& path);
    // The same for the file a download record of video id names. Besides
    // the download folders, a file carrying our own name for the video
    // ("… [<id>].mp4") counts as ours wherever it lies, so a download made
    // before the folder preference changed is not left behind; any other
    // file a record names is never touched (a record is outside input).
    // True when nothing is left at the path.
    static bool discardRecorded(const QString& path, const QString& id);
    // Whether a record's path names a file of ours, as discardRecorded()
    // decides.
    static bool isOurs(const QString& path, const QString& id);

    // What discardRecorded() would do, decided here (where the preference
    // and the folders are read) and done later by dispose() on any thread,
    // so that many files go without the window's thread waiting on each.
    struct Disposal {
        QString path;
        bool remove = false; // deleted; else moved to the Trash
    };
    // None when nothing of ours lies at the path.
    static std::optional<Disposal> disposalOf(const QString& path, const QString& id);
    static void dispose(const Disposal& disposal);

    // True when the file is a sequence of well-formed top-level boxes that
    // exactly fills it and holds both a "moov" and an "mdat" box.
    static bool isIntact(const QString& path);

    DownloadFiles() = delete;
};

} // namespace orvane
