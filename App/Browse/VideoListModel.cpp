#include "Browse/VideoListModel.h"

#include "Browse/CoalescedRefresh.h"
#include "Browse/VideoCard.h"
#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Player/PlayerModel.h"
#include "Shell/ViewEnvironment.h"

#include <QMimeData>
#include <algorithm>

namespace orvane {

VideoListModel::VideoListModel(const ViewEnvironment& env, Source entries,
                               std::function<std::optional<VideoCollection>()> collection,
                               QObject* parent, bool rowsFollowOrganization)
    : QAbstractTableModel(parent), env_(env), source_(std::move(entries)),
      collection_(std::move(collection)) {
    collectionValue_ = collection_();
    entries_ = source_();
    reindex();
    lastActive_ = activeMarks();
    lastQueue_ = queueMarks();
    if (env_.downloads)
        lastFailed_ = env_.downloads->failed();
    lastLoaded_ = env_.model.entryID();
    // One refresh per pass, however many library signals a change makes.
    auto* refreshing = new CoalescedRefresh([this] { refresh(); }, this);
    connect(&env_.library, &Library::entriesChanged, refreshing, &CoalescedRefresh::request);
    if (rowsFollowOrganization) {
        connect(&env_.library, &Library::orgChanged, refreshing, &CoalescedRefresh::request);
    } else {
        // The rows are read from the entries alone: an organisation change
        // refreshes all but them, unless a full refresh is due anyway.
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

QStringList VideoListModel::ids() const {
    QStringList ids;
    ids.reserve(static_cast<qsizetype>(entries_.size()));
    for (const LibraryEntry& entry : entries_)
        ids.append(entry.id);
    return ids;
}

void VideoListModel::refresh() {
    refreshWith(true);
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
        for (int gone = first; gone <= row; ++gone)
            rows_.remove(at(entries_, gone).id);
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
            for (int row = i; row <= from && row < staleFrom_; ++row)
                rows_.insert(at(entries_, row).id, row);
            endMoveRows();
            update(i, std::move(wanted));
        } else {
            beginInsertRows({}, i, i);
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
