// The library a bundle run of the UI test starts from, written by the real
// store into the throwaway home before the application starts: the run's
// video in Watch Later only, a second video watched half way that sits in a
// collection of its own and in Up Next. After the run the store reads the
// same files again, and what it holds can be held against the seed.
#pragma once

#include "Models/Organization.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace orvane {

class Library;

struct SeededLibrary {
    static QString collectionName() { return QStringLiteral("Kit favourites"); }

    QUuid collection;
    Organization org;   // as written
    QSet<QString> keys; // the entries' keys, as written

    // Writes the seed into the default library folder (which must hold no
    // library yet) and waits until it is on disk.
    static SeededLibrary write(const QString& fixtureKey, const QString& secondKey,
                               double secondLength);

    // The library in the default folder, as the store reads it now.
    static std::unique_ptr<Library> reopen();

    // What differs from the seed in the organisation and the set of
    // entries, one short text each; empty when the library is as seeded.
    QStringList differences(const Library& library) const;
};

} // namespace orvane
