#include "Browse/VideoListModel.h"

#include "Browse/CoalescedRefresh.h"
#include "Browse/VideoCard.h"
#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Player/PlayerModel.h"
#include "Shell/ViewEnvironment.h"

#include <QMimeData>
#include <algorithm>
#include <cmath>
#include <utility>

namespace orvane {

VideoListModel::VideoListModel(const ViewEnvironment& env, Source entries,
                               std::function<std::optional<VideoCollection>()> collection,
                               QObject* parent, bool rowsFollowOrganization,
                               EntryPlacement placement)
    : QAbstractTableModel(parent), env_(env), source_(std::move(entries)),
      placement_(placement), collection_(std::move(collection)) {
    collectionValue_ = collection_();
    entries_ = source_();
    for (const LibraryEntry& entry : entries_)
        totals_.count(entry, 1);
    reindex();
    lastActive_ = activeMarks();
    lastQueue_ = queueMarks();
    if (env_.downloads)
        lastFailed_ = env_.downloads->failed();
    lastLoaded_ = env_.model.entryID();
    // One refresh per pass, however many library signals a change makes;
    // the entries the library names on the way are all it has to place.
    auto* refreshing = new CoalescedRefresh([this] { refreshChanges(); }, this);
    connect(&env_.library, &Library::entryChanged, this,
            [this](const QString& id) { changes_.named(id); });
    connect(&env_.library, &Library::entriesChanged, refreshing, [this, refreshing] {
        changes_.notified();
        refreshing->request();
    });
    if (rowsFollowOrganization) {
        connect(&env_.library, &Library::orgChanged, refreshing, [this, refreshing] {
            changes_.markWhole();
            refreshing->request();
        });
    } else {
        // The rows are read from the entries alone: an organisation change
        // refreshes all but them, unless a refresh is due anyway.
        auto* renaming = new CoalescedRefresh(
            [this, refreshing] {
                if (!refreshing->isPending())
                    refreshWith(false);
            },
            this);
        connect(&env_.library, &Library::orgChanged, renaming, &CoalescedRefresh::request);
    }
    connect(&env_.model, &PlayerModel::videoChanged, this, &VideoListModel::loadedChanged);
    connect(&env_.model, &PlayerModel::playingChanged, this, &VideoListModel::loadedChanged);
    if (env_.downloads) {
        connect(env_.downloads, &Downloads::activeChanged, this, &VideoListModel::activeChanged);
        connect(env_.downloads, &Downloads::queueChanged, this, &VideoListModel::queueChanged);
        connect(env_.downloads, &Downloads::failedChanged, this, &VideoListModel::failedChanged);
    }
}

int VideoListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int VideoListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columnCount_;
}

QVariant VideoListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const LibraryEntry& entry = entries_[static_cast<std::size_t>(index.row())];
    using namespace VideoTableCells;
    if (role == IdRole)
        return entry.id;
    switch (index.column()) {
    case title:
        if (role == Qt::DisplayRole)
            return entry.meta.title;
        if (role == ChannelRole)
            return entry.meta.channel;
        if (role == PlayingRole)
            return env_.model.entryID() && *env_.model.entryID() == entry.id;
        if (role == Qt::ToolTipRole)
            return entry.meta.title.toHtmlEscaped();
        break;
    case length:
        if (role == Qt::DisplayRole)
            return VideoTableCells::length(entry);
        if (role == ToneRole)
            return static_cast<int>(entry.meta.duration > 0 ? Tone::primary : Tone::tertiary);
        break;
    case progress:
        if (role == ProgressRole)
            return QVariant::fromValue(ProgressCell::of(entry));
        if (role == Qt::DisplayRole)
            return ProgressCell::of(entry).text;
        break;
    case collections: {
        if (role == Qt::DisplayRole)
            return VideoTableCells::collections(entry.id, env_.library, collectionValue_);
        if (role == ToneRole)
            return static_cast<int>(
                VideoTableCells::collections(entry.id, env_.library, collectionValue_) ==
                        QStringLiteral("\u2014")
                    ? Tone::tertiary
                    : Tone::secondary);
        break;
    }
    case added:
        if (role == Qt::DisplayRole)
            return VideoTableCells::added(entry, env_.clock);
        if (role == ToneRole)
            return static_cast<int>(Tone::secondary);
        break;
    case offline: {
        const OfflineCell cell = OfflineCell::of(entry.id, env_.downloads, env_.library);
        if (role == OfflineRole)
            return QVariant::fromValue(cell);
        if (role == Qt::DisplayRole)
            return cell.text;
        if (role == Qt::ToolTipRole && !cell.toolTip.isEmpty())
            return cell.toolTip.toHtmlEscaped();
        break;
    }
    default:
        break;
    }
    return {};
}

QVariant VideoListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case title:
        return QStringLiteral("Title");
    case length:
        return QStringLiteral("Length");
    case progress:
        return QStringLiteral("Progress");
    case collections:
        return VideoTableCells::collectionsHeader(collectionValue_);
    case added:
        return QStringLiteral("Added");
    case offline:
        return QStringLiteral("Offline");
    default:
        return {};
    }
}

Qt::ItemFlags VideoListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Only the title cell starts a drag.
    if (index.isValid() && index.column() == title)
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList VideoListModel::mimeTypes() const {
    return {QStringLiteral("text/plain")};
}

QMimeData* VideoListModel::mimeData(const QModelIndexList& indexes) const {
    // One id: the row whose title cell was dragged, whatever else is selected.
    for (const QModelIndex& index : indexes)
        if (index.isValid() && index.column() == title)
            return VideoCard::dragData(data(index, IdRole).toString()).release();
    return nullptr;
}

QStringList VideoListModel::inRowOrder(const QSet<QString>& ids) const {
    // By the rows of the members, so that a small selection of a long list
    // costs by its own size.
    std::vector<std::pair<int, QString>> shown;
    shown.reserve(static_cast<std::size_t>(ids.size()));
    const QHash<QString, int>& rows = currentRows();
    for (const QString& id : ids)
        if (const auto row = rows.constFind(id); row != rows.cend())
            shown.emplace_back(*row, id);
    std::sort(shown.begin(), shown.end());
    QStringList ordered;
    ordered.reserve(static_cast<qsizetype>(shown.size()));
    for (auto& [row, id] : shown)
        ordered.append(std::move(id));
    return ordered;
}

QStringList VideoListModel::ids() const {
    QStringList ids;
    ids.reserve(static_cast<qsizetype>(entries_.size()));
    for (const LibraryEntry& entry : entries_)
        ids.append(entry.id);
    return ids;
}

void VideoListModel::refresh() {
    (void)changes_.take();
    refreshWith(true);
}

void VideoListModel::refreshChanges() {
    const EntryChanges::Taken taken = changes_.take();
    if (taken.whole || placement_.kind == EntryPlacement::Kind::readAgain) {
        refreshWith(true);
        return;
    }
    // Only entries changed: the collection and its column stay as they are.
    if (!place(taken.ids))
        apply(source_());
    emit refreshed();
}

bool VideoListModel::place(const QSet<QString>& ids) {
    const Library::Entries& entries = env_.library.entries();
    if (placement_.kind == EntryPlacement::Kind::members) {
        // The members keep the collection's order; an entry changes only
        // its own row. One that is a member but not shown (stored anew)
        // needs its place in that order: the list is read again.
        for (const QString& id : ids)
            if (row(id) < 0 && entries.contains(id) && collectionValue_ &&
                collectionValue_->videos.contains(id))
                return false;
        bool gone = false;
        for (const QString& id : ids) {
            const int at = row(id);
            if (at < 0)
                continue;
            if (const auto entry = entries.constFind(id); entry != entries.cend()) {
                update(at, LibraryEntry(*entry));
            } else {
                removeRow(at);
                gone = true;
            }
        }
        (void)currentRows();
        if (gone)
            emit orderChanged();
        return true;
    }
    bool reordered = false;
    for (const QString& id : ids)
        reordered = placeInList(id) || reordered;
    // Numbered again before the views hear that the order is complete.
    (void)currentRows();
    if (reordered)
        emit orderChanged();
    return true;
}

bool VideoListModel::placeInList(const QString& id) {
    const Library::Entries& entries = env_.library.entries();
    const auto found = entries.constFind(id);
    const bool listed = found != entries.cend() && LibraryLists::holds(placement_.list, *found);
    const int was = row(id);
    if (!listed) {
        if (was < 0)
            return false;
        removeRow(was);
        return true;
    }
    // The other rows still hold what they held, so they are in the list's
    // order: the entry's key finds its place among them.
    const Date key = LibraryLists::sortKey(placement_.list, *found);
    if (was >= 0 && fitsAt(was, key)) {
        update(was, LibraryEntry(*found));
        return false;
    }
    const int to = rowFor(key, was);
    if (was < 0) {
        insertRow(to, *found);
    } else {
        moveRow(was, to);
        update(to, LibraryEntry(*found));
    }
    return true;
}

int VideoListModel::rowFor(const Date& key, int skip) const {
    const int count = rowCount() - (skip >= 0 ? 1 : 0);
    const auto keyAt = [&](int i) {
        const int at = skip >= 0 && i >= skip ? i + 1 : i;
        return LibraryLists::sortKey(placement_.list, entries_[static_cast<std::size_t>(at)]);
    };
    // Newest first: the first row whose key is older than this one.
    int low = 0;
    int high = count;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (keyAt(middle) < key)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

bool VideoListModel::fitsAt(int row, const Date& key) const {
    const auto keyAt = [&](int at) {
        return LibraryLists::sortKey(placement_.list, entries_[static_cast<std::size_t>(at)]);
    };
    return (row == 0 || !(keyAt(row - 1) < key)) &&
           (row + 1 >= rowCount() || !(key < keyAt(row + 1)));
}

void VideoListModel::insertRow(int row, LibraryEntry entry) {
    (void)currentRows();
    const int below = rowCount() - 1;
    beginInsertRows({}, row, row);
    totals_.count(entry, 1);
    const QString id = entry.id;
    entries_.insert(entries_.begin() + row, std::move(entry));
    shift(row, below, 1);
    rows_.insert(id, row);
    endInsertRows();
}

void VideoListModel::removeRow(int row) {
    (void)currentRows();
    const int below = rowCount() - 1;
    beginRemoveRows({}, row, row);
    const LibraryEntry& gone = entries_[static_cast<std::size_t>(row)];
    totals_.count(gone, -1);
    rows_.remove(gone.id);
    entries_.erase(entries_.begin() + row);
    shift(row + 1, below, -1);
    endRemoveRows();
}

void VideoListModel::moveRow(int from, int to) {
    if (from == to)
        return;
    (void)currentRows();
    // Qt names the row the moved one goes before, counted before the move.
    beginMoveRows({}, from, from, {}, to < from ? to : to + 1);
    // The rows between shift by one, each moved once (a rotation would
    // swap them, three moves each).
    const auto at = [this](int row) { return entries_.begin() + row; };
    LibraryEntry moving = std::move(*at(from));
    if (to < from)
        std::move_backward(at(to), at(from), at(from + 1));
    else
        std::move(at(from + 1), at(to + 1), at(from));
    *at(to) = std::move(moving);
    if (to < from)
        shift(to, from - 1, 1);
    else
        shift(from + 1, to, -1);
    rows_.insert(at(to)->id, to);
    endMoveRows();
}

void VideoListModel::shift(int first, int last, int by) {
    if (first > last)
        return;
    if (last - first < rowCount() / 8) {
        renumber(first + by, last + by);
        return;
    }
    // A long span: one pass over the numbers costs less than looking up
    // the id of every row in it.
    for (auto it = rows_.begin(); it != rows_.end(); ++it)
        if (*it >= first && *it <= last)
            *it += by;
}

void VideoListModel::renumber(int first, int last) {
    for (int row = first; row <= last && row < staleFrom_; ++row)
        rows_.insert(entries_[static_cast<std::size_t>(row)].id, row);
}

void VideoListModel::Totals::count(const LibraryEntry& entry, int sign) {
    if (entry.download)
        downloaded += sign;
    milliseconds += sign * std::llround(std::max(0.0, entry.meta.duration) * 1000);
}

void VideoListModel::refreshWith(bool readRows) {
    auto collection = collection_();
    const bool headerChanged = (collection.has_value() != collectionValue_.has_value());
    const bool collectionChanged = collection != collectionValue_;
    collectionValue_ = std::move(collection);
    if (headerChanged)
        emit headerDataChanged(Qt::Horizontal, collections, collections);
    if (readRows)
        apply(source_());
    // The organisation may have put a row's video in a collection or taken
    // it out: the Collections column is drawn again.
    if (!readRows && !collectionChanged && !entries_.empty())
        emit dataChanged(index(0, collections), index(rowCount() - 1, collections));
    if (collectionChanged && !entries_.empty())
        emit dataChanged(index(0, collections), index(rowCount() - 1, collections));
    emit refreshed();
}

void VideoListModel::apply(std::vector<LibraryEntry> next) {
    const auto at = [](auto& list, int row) -> auto& { return list[static_cast<std::size_t>(row)]; };
    const int oldCount = rowCount();
    const int newCount = static_cast<int>(next.size());
    // The rows that keep their place at either end are only compared: a
    // change costs by the span it touches, not by the length of the list.
    int lead = 0;
    while (lead < oldCount && lead < newCount && at(entries_, lead).id == at(next, lead).id)
        ++lead;
    int trail = 0;
    while (trail < oldCount - lead && trail < newCount - lead &&
           at(entries_, oldCount - 1 - trail).id == at(next, newCount - 1 - trail).id)
        ++trail;
    // Ids are unique in either list, so the ids between the two ends are
    // the same set in both but for the ones that come and go.
    const int nextEnd = newCount - trail;
    QSet<QString> spanIDs;
    spanIDs.reserve(nextEnd - lead);
    for (int row = lead; row < nextEnd; ++row)
        spanIDs.insert(at(next, row).id);

    bool reordered = false;
    // Removals, from the bottom so the rows above keep their numbers.
    int end = oldCount - trail;
    for (int row = end - 1; row >= lead; --row) {
        if (spanIDs.contains(at(entries_, row).id))
            continue;
        int first = row;
        while (first > lead && !spanIDs.contains(at(entries_, first - 1).id))
            --first;
        beginRemoveRows({}, first, row);
        for (int gone = first; gone <= row; ++gone) {
            totals_.count(at(entries_, gone), -1);
            rows_.remove(at(entries_, gone).id);
        }
        entries_.erase(entries_.begin() + first, entries_.begin() + row + 1);
        staleFrom_ = std::min(staleFrom_, first);
        end -= row - first + 1;
        endRemoveRows();
        reordered = true;
        row = first;
    }
    for (int row = 0; row < lead; ++row)
        update(row, std::move(at(next, row)));
    // Moves and inserts, top down: row i takes next[i]. The rows not placed
    // yet keep their order below i, so a moved row is found between i and
    // its old place, and only that span turns round.
    for (int i = lead; i < nextEnd; ++i) {
        LibraryEntry& wanted = at(next, i);
        if (i < end && at(entries_, i).id == wanted.id) {
            update(i, std::move(wanted));
            continue;
        }
        reordered = true;
        int from = i + 1;
        while (from < end && at(entries_, from).id != wanted.id)
            ++from;
        if (from < end) {
            beginMoveRows({}, from, from, {}, i);
            std::rotate(entries_.begin() + i, entries_.begin() + from,
                        entries_.begin() + from + 1);
            renumber(i, from);
            endMoveRows();
            update(i, std::move(wanted));
        } else {
            beginInsertRows({}, i, i);
            totals_.count(wanted, 1);
            entries_.insert(entries_.begin() + i, std::move(wanted));
            ++end;
            staleFrom_ = std::min(staleFrom_, i);
            endInsertRows();
        }
    }
    for (int row = nextEnd; row < newCount; ++row)
        update(row, std::move(at(next, row)));
    // Numbered again before the views hear that the order is complete.
    (void)currentRows();
    if (reordered)
        emit orderChanged();
}

void VideoListModel::update(int row, LibraryEntry&& wanted) {
    LibraryEntry& entry = entries_[static_cast<std::size_t>(row)];
    if (entry == wanted)
        return;
    totals_.count(entry, -1);
    totals_.count(wanted, 1);
    entry = std::move(wanted);
    emit dataChanged(index(row, 0), index(row, columnCount_ - 1));
}

void VideoListModel::reindex() {
    rows_.clear();
    rows_.reserve(rowCount());
    staleFrom_ = 0;
    (void)currentRows();
}

const QHash<QString, int>& VideoListModel::currentRows() const {
    const int count = rowCount();
    for (int row = staleFrom_; row < count; ++row)
        rows_.insert(entries_[static_cast<std::size_t>(row)].id, row);
    staleFrom_ = std::numeric_limits<int>::max();
    return rows_;
}

namespace {

// The ids whose value differs between two maps, present in either.
template <class Map> QSet<QString> differing(const Map& before, const Map& after) {
    QSet<QString> ids;
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        const auto old = before.constFind(it.key());
        if (old == before.constEnd() || !(*old == it.value()))
            ids.insert(it.key());
    }
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
        if (!after.contains(it.key()))
            ids.insert(it.key());
    return ids;
}

} // namespace

VideoListModel::ActiveMarks VideoListModel::activeMarks() const {
    ActiveMarks marks;
    if (!env_.downloads)
        return marks;
    const QHash<QString, Downloads::Active>& active = env_.downloads->active();
    for (auto it = active.constBegin(); it != active.constEnd(); ++it)
        marks.insert(it.key(), ActiveMark{it->fraction});
    return marks;
}

VideoListModel::QueueMarks VideoListModel::queueMarks() const {
    QueueMarks marks;
    if (!env_.downloads)
        return marks;
    marks.reserve(static_cast<qsizetype>(env_.downloads->queue().size()));
    for (const Downloads::Queued& queued : env_.downloads->queue())
        marks.insert(queued.id, queued);
    return marks;
}

// A download tick changes the running video's record only: its row alone is
// touched, however many wait behind it.
void VideoListModel::activeChanged() {
    ActiveMarks now = activeMarks();
    const QSet<QString> touched = differing(lastActive_, now);
    lastActive_ = std::move(now);
    touch(touched, offline);
}

void VideoListModel::queueChanged() {
    QueueMarks now = queueMarks();
    const QSet<QString> touched = differing(lastQueue_, now);
    lastQueue_ = std::move(now);
    touch(touched, offline);
}

void VideoListModel::failedChanged() {
    QHash<QString, QString> now = env_.downloads->failed();
    const QSet<QString> touched = differing(lastFailed_, now);
    lastFailed_ = std::move(now);
    touch(touched, offline);
}

void VideoListModel::loadedChanged() {
    QSet<QString> touched;
    if (lastLoaded_)
        touched.insert(*lastLoaded_);
    lastLoaded_ = env_.model.entryID();
    if (lastLoaded_)
        touched.insert(*lastLoaded_);
    touch(touched, title);
}

void VideoListModel::touch(const QSet<QString>& ids, Column column) {
    QStringList changed;
    int first = rowCount();
    int last = -1;
    std::vector<int> rows;
    for (const QString& id : ids) {
        const int row = currentRows().value(id, -1);
        if (row < 0)
            continue;
        changed.append(id);
        rows.push_back(row);
        first = std::min(first, row);
        last = std::max(last, row);
    }
    if (changed.isEmpty())
        return;
    // Many rows at once (a whole page asked for) are one span: a view
    // repaints what it shows of it, instead of handling each row.
    if (rows.size() > manyRows) {
        emit dataChanged(index(first, column), index(last, column));
    } else {
        for (const int row : rows)
            emit dataChanged(index(row, column), index(row, column));
    }
    emit marksChanged(changed);
}

} // namespace orvane
