// What the UI test puts back at its end: the offline rules, Up Next, which
// videos and collections exist, and where the run's own video sat in each
// collection. The run changes these through the views; the snapshot is
// taken before it starts.
#pragma once

#include "Models/OfflineRules.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <map>

namespace orvane {

class Library;

struct LibrarySnapshot {
    OfflineRules rules;
    QStringList upNext;
    QSet<QString> keys;
    QSet<QUuid> collectionIDs;
    std::map<QUuid, QStringList> collectionVideos;

    static LibrarySnapshot take(const Library& library);

    // Deletes the collections and videos the run added, puts Up Next and the
    // rules back and the video of fixtureKey back at its old place in every
    // collection of the snapshot (out of those that did not hold it), then
    // saves the organisation.
    void restore(Library& library, const QString& fixtureKey) const;
    // What is not as in the snapshot, one short text each; empty when the
    // library was left as found.
    QStringList differences(const Library& library, const QString& fixtureKey) const;
};

} // namespace orvane
