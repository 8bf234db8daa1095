// What changed in the library's entries since a view last looked: the ids
// the library named as it changed them in place, or that the whole
// dictionary may differ (an assignment of all entries names none, and so do
// more changes than a view would place one by one). A view notes the
// library's signals and takes what gathered when it refreshes.
#pragma once

#include <QSet>
#include <QString>
#include <cstddef>

namespace orvane {

class EntryChanges {
public:
    // Past this many ids the changes count as whole: a view reads its list
    // again rather than placing so many rows one at a time.
    explicit EntryChanges(std::size_t limit = 64) : limit_(limit) {}

    // The library named an entry it stored or removed.
    void named(const QString& id);
    // The library said its entries changed: when it named none since it
    // last said so, any entry may have.
    void notified();
    // Everything may have changed (the list's own rules did, say).
    void markWhole();

    struct Taken {
        bool whole = false;
        QSet<QString> ids; // empty when whole
    };
    // What gathered, and a fresh start.
    Taken take();

private:
    std::size_t limit_;
    QSet<QString> ids_;
    bool whole_ = false;
    bool namedSinceNotice_ = false;
};

} // namespace orvane
