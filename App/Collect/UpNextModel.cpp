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
    const QSet<QString> kept(wanted.cbegin(), wanted.cend());
    for (int row = static_cast<int>(ids_.size()) - 1; row >= 0; --row) {
        if (kept.contains(ids_[row]))
            continue;
        beginRemoveRows({}, row, row);
        ids_.removeAt(row);
        endRemoveRows();
    }
    for (int row = 0; row < wanted.size(); ++row) {
        if (row < ids_.size() && ids_[row] == wanted[row])
            continue;
        const int from = static_cast<int>(ids_.indexOf(wanted[row], row));
        if (from > row) {
            beginMoveRows({}, from, from, {}, row);
            ids_.move(from, row);
            endMoveRows();
        } else {
            beginInsertRows({}, row, row);
            ids_.insert(row, wanted[row]);
            endInsertRows();
        }
    }
    // The first row's detail names what plays next, so a new first row and
    // the one it replaced both change.
    if (!ids_.isEmpty())
        emit dataChanged(index(0), index(static_cast<int>(ids_.size()) - 1));
}

void UpNextModel::moveRows(const QList<int>& rows, int destination) {
    const QStringList& queue = library_.org().upNext;
    QSet<int> offsets;
    for (const int row : rows)
        if (row >= 0 && row < ids_.size())
            offsets.insert(static_cast<int>(queue.indexOf(ids_[row])));
    offsets.remove(-1);
    if (offsets.isEmpty())
        return;
    const int to = destination >= 0 && destination < ids_.size()
                       ? static_cast<int>(queue.indexOf(ids_[destination]))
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
