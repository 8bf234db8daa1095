#include "Collect/UpNextModel.h"

#include "Library/Library.h"
#include "Models/Formatters.h"

#include <QMimeData>
#include <algorithm>

namespace orvane {

UpNextModel::UpNextModel(Library& library, QObject* parent)
    : QAbstractListModel(parent), library_(library), ids_(shownIds(library)) {
    connect(&library_, &Library::orgChanged, this, &UpNextModel::follow);
    connect(&library_, &Library::entriesChanged, this, [this] {
        follow();
        if (!ids_.isEmpty())
            emit dataChanged(index(0), index(static_cast<int>(ids_.size()) - 1));
    });
}

QString UpNextModel::detail(const LibraryEntry& entry, bool first) {
    const double duration = entry.meta.duration;
    const QString length =
        entry.position > 30 && !entry.finished
            ? fmtDuration(std::max(duration - entry.position, 0.0)) + QStringLiteral(" left")
            : fmtDuration(duration);
    return first ? QStringLiteral("Plays next · ") + length : length;
}

QStringList UpNextModel::shownIds(const Library& library) {
    QStringList ids;
    for (const QString& id : library.org().upNext)
        if (library.contains(id))
            ids.append(id);
    return ids;
}

std::optional<LibraryEntry> UpNextModel::entry(int row) const {
    if (row < 0 || row >= ids_.size())
        return std::nullopt;
    return library_.entry(ids_[row]);
}

void UpNextModel::follow() {
    const QStringList wanted = shownIds(library_);
    if (wanted == ids_)
        return;
    const QString oldFirst = ids_.isEmpty() ? QString() : ids_.first();
    const QSet<QString> kept(wanted.cbegin(), wanted.cend());
    removeRowsNotIn(kept);
    const QSet<QString> present(ids_.cbegin(), ids_.cend());
    QStringList order;
    order.reserve(ids_.size());
    for (const QString& id : wanted)
        if (present.contains(id))
            order.append(id);
    reorderTo(order);
    insertRowsOf(wanted, present);
    // The first row's detail names what plays next, so a new first row and
    // the one it replaced both change; every other row kept its data, and
    // telling the view about them all would grow with the queue.
    if (ids_.isEmpty() || ids_.first() == oldFirst)
        return;
    emit dataChanged(index(0), index(0));
    if (const qsizetype replaced = ids_.indexOf(oldFirst); replaced > 0)
        emit dataChanged(index(static_cast<int>(replaced)), index(static_cast<int>(replaced)));
}

void UpNextModel::removeRowsNotIn(const QSet<QString>& kept) {
    // From the end, a run of neighbouring rows at a time: clearing a long
    // queue is one removal, not one per row.
    for (int last = static_cast<int>(ids_.size()) - 1; last >= 0; --last) {
        if (kept.contains(ids_[last]))
            continue;
        int first = last;
        while (first > 0 && !kept.contains(ids_[first - 1]))
            --first;
        beginRemoveRows({}, first, last);
        ids_.remove(first, last - first + 1);
        endRemoveRows();
        last = first;
    }
}

void UpNextModel::reorderTo(const QStringList& order) {
    // A few rows taken elsewhere (Play Next, a drag) are row moves, which
    // views animate as such; past that (a shuffle) one layout change
    // carries the whole new order, since a move per row would cost the
    // queue's length each.
    constexpr int mostMoves = 32;
    int moves = 0;
    for (int row = 0; row < order.size(); ++row) {
        if (ids_[row] == order[row])
            continue;
        if (moves == mostMoves) {
            relayoutTo(order);
            return;
        }
        ++moves;
        const int from = static_cast<int>(ids_.indexOf(order[row], row + 1));
        beginMoveRows({}, from, from, {}, row);
        ids_.move(from, row);
        endMoveRows();
    }
}

void UpNextModel::relayoutTo(const QStringList& order) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QHash<QString, int> newRows;
    newRows.reserve(order.size());
    for (int row = 0; row < order.size(); ++row)
        newRows.insert(order[row], row);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before)
        after.append(index(newRows.value(ids_[old.row()])));
    ids_ = order;
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void UpNextModel::insertRowsOf(const QStringList& wanted, const QSet<QString>& present) {
    // The rows left are in wanted's order; what is new comes in as runs.
    for (int row = 0; row < wanted.size(); ++row) {
        if (present.contains(wanted[row]))
            continue;
        int last = row;
        while (last + 1 < wanted.size() && !present.contains(wanted[last + 1]))
            ++last;
        const int count = last - row + 1;
        beginInsertRows({}, row, last);
        ids_.insert(row, count, QString());
        std::copy_n(wanted.cbegin() + row, count, ids_.begin() + row);
        endInsertRows();
        row = last;
    }
}

void UpNextModel::moveRows(const QList<int>& rows, int destination) {
    const QStringList& queue = library_.org().upNext;
    // Looked up once: a drag of every row must not search the queue per row.
    QHash<QString, int> queueOffsets;
    queueOffsets.reserve(queue.size());
    for (int offset = 0; offset < queue.size(); ++offset)
        queueOffsets.insert(queue[offset], offset);
    QSet<int> offsets;
    for (const int row : rows)
        if (row >= 0 && row < ids_.size())
            offsets.insert(queueOffsets.value(ids_[row], -1));
    offsets.remove(-1);
    if (offsets.isEmpty())
        return;
    const int to = destination >= 0 && destination < ids_.size()
                       ? queueOffsets.value(ids_[destination], -1)
                       : static_cast<int>(queue.size());
    library_.moveUpNext(offsets, to);
}

void UpNextModel::removeRows(const QList<int>& rows) {
    QStringList ids;
    for (const int row : rows)
        if (row >= 0 && row < ids_.size())
            ids.append(ids_[row]);
    if (!ids.isEmpty())
        library_.removeFromUpNext(ids);
}

int UpNextModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(ids_.size());
}

QVariant UpNextModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= ids_.size())
        return {};
    const QString& id = ids_[index.row()];
    const auto found = library_.entries().constFind(id);
    if (found == library_.entries().constEnd())
        return {};
    switch (role) {
    case IdRole:
        return id;
    case Qt::DisplayRole:
    case TitleRole:
        return found->meta.title;
    case ChannelRole:
        return found->meta.channel;
    case DetailRole:
    case Qt::AccessibleDescriptionRole:
        return detail(*found, index.row() == 0);
    case FirstRole:
        return index.row() == 0;
    case Qt::ToolTipRole:
        return QStringLiteral("Double-click to play now");
    default:
        return {};
    }
}

Qt::ItemFlags UpNextModel::flags(const QModelIndex& index) const {
    // Rows are dragged, and dropped only between rows (the list itself).
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList UpNextModel::mimeTypes() const {
    return {QString::fromLatin1(mimeType)};
}

QMimeData* UpNextModel::mimeData(const QModelIndexList& indexes) const {
    QStringList ids;
    for (const QModelIndex& index : indexes)
        if (index.isValid() && index.row() < ids_.size())
            ids.append(ids_[index.row()]);
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(mimeType), ids.join(QLatin1Char('\n')).toUtf8());
    return data;
}

} // namespace orvane
