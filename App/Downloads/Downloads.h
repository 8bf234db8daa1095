// The download manager's helpers that need no manager: where downloads go,
// and how a downloaded file is removed again.
#pragma once

#include <QString>
#include <optional>

namespace orvane {

class Library;

class Downloads {
public:
    // The folder named by the "downloadFolder" preference, else
    // defaultFolder(); created when missing (a failure is ignored).
    static QString folder();
    // The user's Movies folder plus "Orvane".
    static QString defaultFolder();

    // The downloaded file of the library's video with this key: the path of
    // its download record when something exists there; none without an
    // entry, without a record, or when the file is gone.
    static std::optional<QString> localFile(const Library& library, const QString& id);

    // Deletes a file that lies in a temporary folder (the platform's or our
    // private one) and moves a file in the download folder to the Trash.
    // Only regular files and links are discarded (a link as the link, never
    // what it points to). Anything else, folders included, and every failure
    // leave the path where it is.
    static void discard(const QString& path);
};

} // namespace orvane
