// The rows of the library sidebar as a two-level item model: the built-in
// pages, the Library, Collections and Channels sections with their rows,
// and the Offline and iPhone & iPad rows. Every row is keyed by the page
// it stands for (a collection's id, a channel's key), and a change of the
// library, the player model or the download manager reaches the view as
// inserts, removes, moves and data changes of those rows, never as a
// reset, so selection and scroll survive it.
//
// Drops: a video id dragged as plain text onto Up Next, Watch Later or a
// collection (brought in from the search results first); collection rows
// dragged between the rows of their section are moved in the library.
#pragma once

#include "Browse/EntryChanges.h"
#include "Browse/ListCounts.h"
#include "Player/WindowState.h"

#include <QAbstractItemModel>
#include <QSet>
#include <optional>
#include <vector>

namespace orvane {

class Library;
class PlayerModel;

class SidebarModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // What a row is.
    enum class RowKind { page, header, placeholder };
    enum Role {
        countRole = Qt::UserRole + 1, // int; none when the row shows no count
        symbolRole,                   // the symbol's name
        kindRole,                     // RowKind as int
        keyRole,                      // the row's stable key
    };
    // The sections; their header rows are top-level rows.
    enum class Section { top, library, collections, channels };

    // The drag of collection rows: their offsets among the user collections.
    static constexpr const char* collectionRowsMime = "application/x-orvane-collection-rows";

    SidebarModel(Library& library, PlayerModel& model, bool devicesRow, QObject* parent = nullptr);

    // The page a row stands for; none for headers and the placeholder.
    std::optional<LibraryPage> page(const QModelIndex& index) const;
    // The row standing for the page; invalid when the sidebar has none.
    QModelIndex indexOf(const LibraryPage& page) const;
    QModelIndex headerIndex(Section section) const;
    // The placeholder under Collections, when there is no collection.
    QModelIndex placeholderIndex() const;

    // Builds the rows again from the models, changing only what differs.
    void refresh();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

private:
    struct Row {
        QString key;
        RowKind kind = RowKind::page;
        QString title;
        QString symbol;
        std::optional<int> count;
        std::optional<LibraryPage> page;
        Section section = Section::top; // the section a header opens
        std::vector<Row> children;

        bool sameLook(const Row& other) const;
    };

    std::vector<Row> wanted() const;
    // Turns current into wanted, row by row, under parent.
    void apply(const QModelIndex& parent, std::vector<Row>& current, std::vector<Row> wanted);
    const Row* row(const QModelIndex& index) const;
    int headerRow(Section section) const;
    // Whether video ids may be dropped onto the row.
    bool takesVideos(const QModelIndex& index) const;
    // The offset among the user collections where collection rows dropped
    // at (row, parent) go; none outside the Collections section.
    std::optional<int> collectionDestination(int row, const QModelIndex& parent) const;

    Library& library_;
    PlayerModel& model_;
    const bool devicesRow_;
    // The counts of Continue Watching and Finished, kept by the entries the
    // library names as it changes them.
    EntryChanges changes_;
    ListCounts counts_{{LibraryList::continueWatching, LibraryList::finished}};
    std::vector<Row> rows_;
};

} // namespace orvane
