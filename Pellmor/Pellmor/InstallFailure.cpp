/*
 * Turns the kind of a failed install into the sentence the user reads. Kinds that carry a detail
 * place it inside a translated sentence, while the others have a fixed text and ignore detail. A
 * cancellation gives no text, so callers must handle an empty optional as well as a message.
 */
#include "InstallFailure.h"

#include "PellmorStrings.h"

namespace orvane::pellmor {

std::optional<QString> InstallFailure::description() const {
    switch (kind) {
    case Kind::notEligible:
        // Returned as it stands, since for this kind detail is the whole message rather than a
        // fragment to put into a sentence.
        return detail;
    case Kind::download:
        return localizedFormat("Couldn't download the update: %@",
                               "Update error. The argument is a short lower-case reason, e.g. "
                               "\"the server returned 404\".",
                               {detail});
    case Kind::signature:
        return localizedFormat("The download isn't correctly signed: %@",
                               "Update error. The argument is a short lower-case reason, e.g. "
                               "\"it isn't signed\".",
                               {detail});
    case Kind::notNewer:
        return localizedFormat("The download is version %@, which isn't newer.",
                               "Update error. The argument is a version number, e.g. \"1.4.2\".",
                               {detail});
    case Kind::install:
        return localizedFormat("Couldn't replace the installed app: %@",
                               "Update error. The argument is a short lower-case reason.",
                               {detail});
    case Kind::cancelled:
        return std::nullopt;
    case Kind::hashMismatch:
        return localized(
            "The download didn't match its published checksum, so it wasn't installed.",
            "Update error.");
    case Kind::unreadableArchive:
        return localized("The downloaded archive couldn't be expanded.", "Update error.");
    case Kind::noAppInArchive:
        return localized("The download didn't contain an app.", "Update error.");
    }
    // Reached just for a value outside the enumerators. The switch has no default, so compilers
    // that check enum switches can point out a new kind that lacks a text.
    return std::nullopt;
}

} // namespace orvane::pellmor
