// The rows of the Up Next list: the queue's ids that have library entries,
// in queue order. It follows the library with row removals, inserts and
// moves (never a reset), so selection, hover and scroll survive any change
// made here or elsewhere; a changed entry updates its row in place.
#pragma once

#include "Models/LibraryEntry.h"

#include <QAbstractListModel>
#include <QSet>
#include <QStringList>

namespace orvane {

class Library;

class UpNextModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        ChannelRole,
        DetailRole,
        FirstRole,
    };
    // What a drag carries: the dragged rows' ids, one per line.
    static constexpr const char* mimeType = "application/x-orvane-upnext-ids";

    explicit UpNextModel(Library& library, QObject* parent = nullptr);

    // "Plays next · " for the first row, then the time left of a started
    // video (more than 30 s in, not finished) or its whole length.
    static QString detail(const LibraryEntry& entry, bool first);
    // The queue's ids that have entries, in order.
    static QStringList shownIds(const Library& library);

    const QStringList& ids() const { return ids_; }
    std::optional<LibraryEntry> entry(int row) const;

    // Moves the rows (offsets in this list) before the row at destination
    // (the count: to the end), in one library change.
    void moveRows(const QList<int>& rows, int destination);
    void removeRows(const QList<int>& rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

private:
    // Brings the rows to the library's queue by removals, moves and inserts.
    void follow();
    void removeRowsNotIn(const QSet<QString>& kept);
    // order holds the same ids as the rows.
    void reorderTo(const QStringList& order);
    void relayoutTo(const QStringList& order);
    // The rows hold the ids of wanted found in present, in wanted's order.
    void insertRowsOf(const QStringList& wanted, const QSet<QString>& present);

    Library& library_;
    QStringList ids_;
};

} // namespace orvane
