// The journal beside "library.json": one line per changed entry, appended,
// so that a position saved every few seconds costs a short line instead of a
// rewrite of the whole library. The lines are replayed onto the entries when
// they are loaded and folded into "library.json" when the journal grows past
// its bound and at quit; "library.json" itself always stays a complete,
// valid library as of the last fold.
//
// A line is one compact JSON object:
//   {"put":{…the whole entry…}}                       stores the entry
//   {"patch":"<id>","set":{…members…},"unset":[…]}    changes members of one
//   {"drop":"<id>"}                                   removes the entry
// Replaying the journal onto a file that already holds its changes (a fold
// cut short between its two steps) gives the same library: the last line
// for each member wins.
#pragma once

#include "Models/LibraryEntry.h"
#include "Platform/Json/Json.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace orvane::LibraryJournal {

// One change of one entry.
struct Op {
    enum class Kind { put, patch, drop };
    Kind kind = Kind::put;
    QString id;
    json::Value members;            // put: the whole record; patch: the members set
    std::vector<std::string> unset; // patch: the members removed
};

// The line (with its line feed) that takes an entry from before to after
// (none: absent); none when nothing differs. A patch when it is the shorter.
std::optional<std::string> line(const QString& id, const std::optional<LibraryEntry>& before,
                                const std::optional<LibraryEntry>& after);

struct Contents {
    std::vector<Op> ops;
    // Bytes up to the end of the last complete line: a last line cut short
    // by a crash (no line feed) is not counted and is written over.
    qsizetype goodBytes = 0;
    // Complete lines that could not be read (skipped).
    qsizetype unreadable = 0;
};
Contents parse(QByteArrayView text);

// The changes of a journal gathered per entry, to be applied to each entry
// once however many lines name it.
class Replay {
public:
    Replay() = default;
    explicit Replay(std::vector<Op> ops);
    void add(std::vector<Op> ops);

    bool empty() const { return order_.isEmpty(); }
    bool touches(const QString& id) const { return ops_.contains(id); }
    // The entry after the changes of its lines, starting from base (none:
    // absent); none when it ends up removed. Changes that would leave a
    // record the store cannot read are ignored, and base stays.
    std::optional<LibraryEntry> apply(const QString& id,
                                      const std::optional<LibraryEntry>& base) const;
    // Every id named, in the order first named.
    const QStringList& ids() const { return order_; }

private:
    QHash<QString, std::vector<Op>> ops_;
    QStringList order_;
};

// Applies the replay to a loaded library.
void replayOnto(QHash<QString, LibraryEntry>& entries, const Replay& replay);

} // namespace orvane::LibraryJournal
