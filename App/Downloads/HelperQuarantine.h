// Clears the quarantine mark of the transcoding task executable once at
// launch, so that the service can start it. Files copied from a system that
// marks downloads carry the mark as the user attribute
// "user.com.apple.quarantine"; it is read and removed without following
// symbolic links (a link cannot carry user attributes here, so a link at the
// executable's place reads as unmarked).
#pragma once

#include <QString>

namespace orvane {

class HelperQuarantine {
public:
    static constexpr const char* attributeName = "user.com.apple.quarantine";

    // The task executable: the bundle's service folder plus "Cinderjob".
    static QString helperPath();
    // Removes the attribute when it is there, logging the outcome; nothing
    // at all when it is absent or the executable is missing.
    static void clear();
    // Whether the application runs from a randomised read-only copy, where
    // the mark cannot be removed. No such copies are made here: always false.
    static bool isTranslocated() { return false; }

    HelperQuarantine() = delete;
};

} // namespace orvane
