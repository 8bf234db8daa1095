// "library.json" and its journal as the library's write queue keeps them.
// Changes of entries arrive as deltas (an entry before and after); they are
// appended to the journal, and the journal is folded into "library.json"
// (read back entry by entry, never as a whole table) once it passes its
// bound or when a fold is asked for. Changes that could not be written stay
// here and go out with the next write.
//
// Used on one thread at a time (the library's write queue).
#pragma once

#include "Library/SavedFile.h"
#include "Models/LibraryEntry.h"

#include <QHash>
#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

class EntriesFile {
public:
    struct Delta {
        QString id;
        std::optional<LibraryEntry> before; // none: the entry was not there
        std::optional<LibraryEntry> after;  // none: the entry is gone
    };

    EntriesFile(const QString& folder, QString libraryPath, QString journalPath);

    SavedFile& library() { return library_; }
    const QString& journalPath() const { return journalPath_; }

    // What loading found: the journal's complete lines and the size of the
    // library file. Called before anything is written.
    void loaded(qsizetype journalGoodBytes, qsizetype libraryBytes);

    // Writes the changes: appended to the journal, or folded into the
    // library file with everything the journal holds when fold is true or
    // the journal would pass its bound. None when every change is on disk;
    // else why not (the changes are kept for the next call). Changes
    // cannot be written on top of files that are no longer those written
    // here (removed or replaced while the application runs): nothing is
    // written then, and needsWhole() asks for the whole table.
    std::optional<QString> write(const std::vector<Delta>& deltas, bool fold);
    bool needsWhole() const { return needsWhole_; }
    // Replaces the library file with the whole table and empties the
    // journal. A table that cannot be written is kept, and later deltas
    // are applied to it, until it can.
    std::optional<QString> writeWhole(QHash<QString, LibraryEntry> entries);

    // The journal is folded once it holds this many bytes: a fixed share of
    // the library file, so that positions saved during an hour of playback
    // cost far less than one rewrite of a large library, within bounds that
    // keep the replay at start-up short.
    qsizetype foldBound() const;
    qsizetype journalBytes() const { return journalBytes_; }
    bool hasUnwritten() const { return !unwritten_.empty() || unwrittenTable_.has_value(); }

private:
    std::optional<QString> append();
    std::optional<QString> fold();
    std::optional<QString> writeTable();
    void emptyJournal();
    // Whether the files are still those this writer left.
    bool filesAsLeft() const;

    SavedFile library_;
    QString journalPath_;
    // Lines not yet in the journal, in order.
    std::vector<std::string> unwritten_;
    qsizetype unwrittenBytes_ = 0;
    // The journal's length in complete lines: anything after it (a line cut
    // short) is cut off before the next append.
    qsizetype journalBytes_ = 0;
    qsizetype libraryBytes_ = 0;
    // After a fold failed, the journal size at which to try again (a full
    // disk is not written to the brim at every position save).
    qsizetype retryFoldAt_ = 0;
    bool needsWhole_ = false;
    // A whole table that could not be written yet.
    std::optional<QHash<QString, LibraryEntry>> unwrittenTable_;
};

} // namespace orvane
