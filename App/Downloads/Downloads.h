// The download manager's helpers that need no manager: where downloads go,
// and how a downloaded file is removed again.
#pragma once

#include <QString>

namespace orvane {

class Downloads {
public:
    // The folder named by the "downloadFolder" preference, else
    // defaultFolder(); created when missing (a failure is ignored).
    static QString folder();
    // The user's Movies folder plus "Orvane".
    static QString defaultFolder();

    // Deletes a file that lies in a temporary folder (the platform's or our
    // private one) and moves a file in the download folder to the Trash.
    // Only regular files and links are discarded (a link as the link, never
    // what it points to). Anything else, folders included, and every failure
    // leave the path where it is.
    static void discard(const QString& path);
};

} // namespace orvane
