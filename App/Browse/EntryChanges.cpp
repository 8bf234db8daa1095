/*
 * Gathers named ids until take() empties it; once whole, further ids are not kept.
 */
#include "Browse/EntryChanges.h"

#include <utility>

namespace orvane {

void EntryChanges::named(const QString& id) {
    namedSinceNotice_ = true;
    if (whole_)
        return;
    ids_.insert(id);
    // With a limit of 64, the 65th distinct id makes the changes whole.
    if (static_cast<std::size_t>(ids_.size()) > limit_)
        markWhole();
}

void EntryChanges::notified() {
    // Resets the flag for the next notice.
    if (!std::exchange(namedSinceNotice_, false))
        markWhole();
}

void EntryChanges::markWhole() {
    whole_ = true;
    ids_.clear();
}

EntryChanges::Taken EntryChanges::take() {
    Taken taken{std::exchange(whole_, false), std::exchange(ids_, {})};
    namedSinceNotice_ = false;
    return taken;
}

} // namespace orvane
