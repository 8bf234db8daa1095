/*
 * Builds the sidebar's rows from the library and the player model, and brings the rows a view
 * already shows to that state by differences. A change signal leads to refresh(), which updates
 * the counts, has wanted() build the complete new tree and lets apply() turn rows_ into it,
 * matching rows by key. Indexes hold no pointers: a top-level index carries id 0, a child index
 * the number of its parent's section, and row() turns either back into an entry of rows_. Drops
 * end as calls on the library and leave rows_ alone; after construction only apply() changes it.
 */
#include "Browse/SidebarModel.h"

#include "Browse/CoalescedRefresh.h"
#include "Browse/TestIDRole.h"
#include "Library/Library.h"
#include "Library/LibraryLists.h"
#include "Player/PlayerModel.h"

#include <QMimeData>
#include <algorithm>

namespace orvane {

namespace {

using Kind = LibraryPage::Kind;

// Rows are matched across refreshes by this key, so it has to stay the same for one page and be
// unique among siblings. The default form holds only the kind's number: another kind that can have
// several rows at once needs a case of its own, or its rows would share one key.
QString pageKey(const LibraryPage& page) {
    switch (page.kind()) {
    case Kind::collection:
        return QStringLiteral("collection:") + page.collectionID().toString(QUuid::WithoutBraces);
    case Kind::channel:
        return QStringLiteral("channel:") + page.channelKey();
    default:
        return QStringLiteral("page:") + QString::number(static_cast<int>(page.kind()));
    }
}

// The prefix differs from those of pageKey(), as a section and a page kind can have the same
// number and both lie at the top level.
QString sectionKey(SidebarModel::Section section) {
    return QStringLiteral("section:") + QString::number(static_cast<int>(section));
}

// An empty list gives a count of 0, not none; std::nullopt is for rows that have no count at all.
std::optional<int> sizeOf(std::size_t n) {
    return static_cast<int>(n);
}

// The offsets a collection-rows drag carries, "0,2".
QSet<int> offsetsOf(const QMimeData& data) {
    QSet<int> offsets;
    const QString text =
        QString::fromLatin1(data.data(QString::fromLatin1(SidebarModel::collectionRowsMime)));
    // Empty, non-numeric and negative parts are dropped, and repeats fall together in the set:
    // "0,2,2,x,-1" gives {0, 2}.
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int offset = part.toInt(&ok);
        if (ok && offset >= 0)
            offsets.insert(offset);
    }
    return offsets;
}

} // namespace

// Compares what apply() copies into a kept row. The key has matched already, a header's section
// goes with its key, and apply() compares the children one by one. A new field that the view shows
// has to be added both here and to the copying in apply(), or kept rows would go on showing the
// old value.
bool SidebarModel::Row::sameLook(const Row& other) const {
    return kind == other.kind && title == other.title && symbol == other.symbol &&
           count == other.count && page == other.page;
}

SidebarModel::SidebarModel(Library& library, PlayerModel& model, bool devicesRow, QObject* parent)
    : QAbstractItemModel(parent), library_(library), model_(model), devicesRow_(devicesRow) {
    // The counts come first, because wanted() reads them. Filling rows_ needs no begin and end
    // calls here, as no view can be attached to a model still being built.
    counts_.recount(library_.entries());
    rows_ = wanted();
    auto* refreshing = new CoalescedRefresh([this] { refresh(); }, this);
    // Only gathers the ids of changed entries, so that the next refresh can recount just those.
    // The refresh itself is asked for by entriesChanged.
    connect(&library_, &Library::entryChanged, this,
            [this](const QString& id) { changes_.named(id); });
    connect(&library_, &Library::entriesChanged, refreshing, [this, refreshing] {
        changes_.notified();
        refreshing->request();
    });
    connect(&library_, &Library::orgChanged, refreshing, &CoalescedRefresh::request);
    connect(&model_, &PlayerModel::searchChanged, refreshing, &CoalescedRefresh::request);
}

// Gives the complete tree as it is to be shown now and changes nothing, so that it can be compared
// with rows_. The order in which rows are added is their order on screen.
std::vector<SidebarModel::Row> SidebarModel::wanted() const {
    auto pageRow = [](const LibraryPage& page, const QString& title, const QString& symbol,
                      std::optional<int> count) {
        Row row;
        row.key = pageKey(page);
        row.title = title;
        row.symbol = symbol;
        row.count = count;
        row.page = page;
        return row;
    };
    auto header = [](Section section, const QString& title) {
        Row row;
        row.key = sectionKey(section);
        row.kind = RowKind::header;
        row.title = title;
        row.section = section;
        return row;
    };

    std::vector<Row> rows;
    // The row is there while a search runs, even before it has results, and stays as long as there
    // are results. Being first, it shifts the others by one when it comes or goes, so top-level
    // row numbers are not fixed.
    if (!model_.searchResults().empty() || model_.searching())
        rows.push_back(pageRow(LibraryPage::of(Kind::search), QStringLiteral("Search Results"),
                               QStringLiteral("magnifyingglass"), std::nullopt));
    rows.push_back(pageRow(LibraryPage::home(), QStringLiteral("Home"), QStringLiteral("house"),
                           std::nullopt));
    const Organization& org = library_.org();
    rows.push_back(pageRow(LibraryPage::of(Kind::upNext), QStringLiteral("Up Next"),
                           QStringLiteral("list.bullet"), sizeOf(org.upNext.size())));

    Row libraryHeader = header(Section::library, QStringLiteral("Library"));
    libraryHeader.children = {
        pageRow(LibraryPage::of(Kind::all), QStringLiteral("All Videos"),
                QStringLiteral("square.grid.2x2"), sizeOf(library_.entries().size())),
        pageRow(LibraryPage::of(Kind::continueWatching), QStringLiteral("Continue Watching"),
                QStringLiteral("play.circle"),
                sizeOf(counts_.count(LibraryList::continueWatching))),
        pageRow(LibraryPage::of(Kind::watchLater), QStringLiteral("Watch Later"),
                QStringLiteral("clock"), sizeOf(library_.watchLater().videos.size())),
        pageRow(LibraryPage::of(Kind::finished), QStringLiteral("Finished"),
                QStringLiteral("checkmark.circle"),
                sizeOf(counts_.count(LibraryList::finished))),
    };
    rows.push_back(std::move(libraryHeader));

    Row collections = header(Section::collections, QStringLiteral("Collections"));
    for (const VideoCollection& collection : library_.userCollections())
        collections.children.push_back(
            pageRow(LibraryPage::collection(collection.id), collection.name,
                    collection.downloadAll ? QStringLiteral("folder.badge.gearshape")
                                           : QStringLiteral("folder"),
                    sizeOf(collection.videos.size())));
    // The placeholder is either the one child of this section or absent, and placeholderIndex()
    // relies on that by looking at the first child alone. It has its own key, so apply() removes
    // it once a collection appears.
    if (collections.children.empty()) {
        Row placeholder;
        placeholder.key = QStringLiteral("placeholder:collections");
        placeholder.kind = RowKind::placeholder;
        placeholder.title = QStringLiteral("Drag videos here, or press + to make one");
        collections.children.push_back(std::move(placeholder));
    }
    rows.push_back(std::move(collections));

    // Without followed channels the section has no header either, so headerRow() gives -1 for it.
    if (org.channels && !org.channels->empty()) {
        Row channels = header(Section::channels, QStringLiteral("Channels"));
        for (const FollowedChannel& channel : *org.channels)
            channels.children.push_back(pageRow(LibraryPage::channel(channel.id), channel.name,
                                                QStringLiteral("person.crop.square"),
                                                sizeOf(library_.newVideos(channel).size())));
        rows.push_back(std::move(channels));
    }

    // Both rows draw themselves as widgets placed on them.
    rows.push_back(pageRow(LibraryPage::of(Kind::offline), QStringLiteral("Offline"),
                           QStringLiteral("arrow.down.circle"), std::nullopt));
    if (devicesRow_)
        rows.push_back(pageRow(LibraryPage::of(Kind::devices), QStringLiteral("iPhone & iPad"),
                               QStringLiteral("ipad.and.iphone"), std::nullopt));
    return rows;
}

void SidebarModel::refresh() {
    const EntryChanges::Taken changed = changes_.take();
    // Only the named entries are recounted, unless the changes are marked as whole. Either way
    // this has to happen before wanted() reads the counts.
    if (changed.whole)
        counts_.recount(library_.entries());
    else
        counts_.recount(library_.entries(), changed.ids);
    apply({}, rows_, wanted());
}

// Needs current to be the very vector that index() and rowCount() read for parent: rows_ itself,
// or the children of the header at parent. With A, B, C shown and C, A, D wanted, B is removed, C
// moves from 1 to 0, A stays and D is inserted at 2.
void SidebarModel::apply(const QModelIndex& parent, std::vector<Row>& current,
                         std::vector<Row> wanted) {
    QSet<QString> keep;
    for (const Row& row : wanted)
        keep.insert(row.key);
    // From the back, so that an erase does not shift the rows still to be checked. Each change of
    // the vector lies between its own begin and end call, which keeps the view's persistent
    // indexes right.
    for (int i = static_cast<int>(current.size()) - 1; i >= 0; --i) {
        if (keep.contains(current[static_cast<std::size_t>(i)].key))
            continue;
        beginRemoveRows(parent, i, i);
        current.erase(current.begin() + i);
        endRemoveRows();
    }
    // Now every current row is wanted: put each wanted row in its place.
    for (int i = 0; i < static_cast<int>(wanted.size()); ++i) {
        Row& target = wanted[static_cast<std::size_t>(i)];
        const auto found = std::find_if(current.begin() + i, current.end(),
                                        [&](const Row& row) { return row.key == target.key; });
        // A new header arrives with its children already in it, so it needs no pass over them.
        if (found == current.end()) {
            beginInsertRows(parent, i, i);
            current.insert(current.begin() + i, std::move(target));
            endInsertRows();
            continue;
        }
        const int at = static_cast<int>(found - current.begin());
        // The search began at i, so at is larger than i here. That makes i a valid destination for
        // beginMoveRows(), and the erase at the higher position does not shift it.
        if (at != i) {
            beginMoveRows(parent, at, at, parent, i);
            Row moved = std::move(current[static_cast<std::size_t>(at)]);
            current.erase(current.begin() + at);
            current.insert(current.begin() + i, std::move(moved));
            endMoveRows();
        }
        Row& row = current[static_cast<std::size_t>(i)];
        const QModelIndex here = index(i, 0, parent);
        if (!row.sameLook(target)) {
            row.kind = target.kind;
            row.title = target.title;
            row.symbol = target.symbol;
            row.count = target.count;
            row.page = target.page;
            emit dataChanged(here, here);
        }
        if (row.kind == RowKind::header)
            apply(here, row.children, std::move(target.children));
    }
}

// Searched anew on each call, since a header's row number changes as rows above it come and go.
// Gives -1 when the section has no header at the moment.
int SidebarModel::headerRow(Section section) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].kind == RowKind::header && rows_[i].section == section)
            return static_cast<int>(i);
    return -1;
}

// Resolves an index against rows_ as it is now: in the top level for id 0, else among the children
// of the section the id names. The bounds checks give null for a row past the end. The pointer
// holds only until rows_ changes next.
const SidebarModel::Row* SidebarModel::row(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this)
        return nullptr;
    const auto section = static_cast<Section>(index.internalId());
    if (section == Section::top)
        return index.row() < static_cast<int>(rows_.size())
                   ? &rows_[static_cast<std::size_t>(index.row())]
                   : nullptr;
    const int header = headerRow(section);
    if (header < 0)
        return nullptr;
    const auto& children = rows_[static_cast<std::size_t>(header)].children;
    return index.row() < static_cast<int>(children.size())
               ? &children[static_cast<std::size_t>(index.row())]
               : nullptr;
}

std::optional<LibraryPage> SidebarModel::page(const QModelIndex& index) const {
    const Row* found = row(index);
    return found ? found->page : std::nullopt;
}

QModelIndex SidebarModel::indexOf(const LibraryPage& page) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& top = rows_[i];
        // A row without a page never equals one, so headers and the placeholder are passed over.
        if (top.page == page)
            return index(static_cast<int>(i), 0);
        for (std::size_t j = 0; j < top.children.size(); ++j)
            if (top.children[j].page == page)
                return index(static_cast<int>(j), 0, index(static_cast<int>(i), 0));
    }
    return {};
}

QModelIndex SidebarModel::headerIndex(Section section) const {
    const int header = headerRow(section);
    return header < 0 ? QModelIndex() : index(header, 0);
}

QModelIndex SidebarModel::placeholderIndex() const {
    const QModelIndex header = headerIndex(Section::collections);
    const Row* collections = row(header);
    if (!collections || collections->children.empty() ||
        collections->children.front().kind != RowKind::placeholder)
        return {};
    return index(0, 0, header);
}

// The rowCount() check does more than bound the row: under a valid parent it is above 0 only for a
// header, so row(parent) below cannot be null. The header's section becomes the id from which
// parent() finds the way back.
QModelIndex SidebarModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0 || row >= rowCount(parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, column, quintptr(0));
    return createIndex(row, column, static_cast<quintptr>(this->row(parent)->section));
}

// Id 0 is Section::top and marks a top-level row. For other ids the header is looked up anew, so a
// child finds its parent even after the header has moved.
QModelIndex SidebarModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0)
        return {};
    const int header = headerRow(static_cast<Section>(child.internalId()));
    return header < 0 ? QModelIndex() : createIndex(header, 0, quintptr(0));
}

int SidebarModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return static_cast<int>(rows_.size());
    if (parent.column() != 0)
        return 0;
    const Row* found = row(parent);
    return found && found->kind == RowKind::header ? static_cast<int>(found->children.size()) : 0;
}

int SidebarModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant SidebarModel::data(const QModelIndex& index, int role) const {
    const Row* found = row(index);
    if (!found)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return found->title;
    case countRole:
        return found->count ? QVariant(*found->count) : QVariant();
    case symbolRole:
        return found->symbol;
    case kindRole:
        return static_cast<int>(found->kind);
    case keyRole:
        return found->key;
    // Mostly made from the title, as in "row-Home", so renaming a collection changes its row's
    // test id, and a new title for a built-in page changes what the UI automation has to look for.
    // Headers and the placeholder have no id.
    case testIDRole:
        if (!found->page)
            return {};
        switch (found->page->kind()) {
        case Kind::search:
            return {}; // the Search Results row has none
        case Kind::devices:
            return QStringLiteral("row-Devices");
        default:
            return QStringLiteral("row-") + found->title;
        }
    default:
        return {};
    }
}

Qt::ItemFlags SidebarModel::flags(const QModelIndex& index) const {
    const Row* found = row(index);
    if (!found)
        return Qt::NoItemFlags;
    if (found->kind == RowKind::placeholder)
        return Qt::ItemIsEnabled;
    if (found->kind == RowKind::header)
        // Collection rows are dropped between the rows under this header;
        // canDropMimeData takes nothing else there.
        return found->section == Section::collections ? Qt::ItemIsEnabled | Qt::ItemIsDropEnabled
                                                      : Qt::ItemIsEnabled;
    // Only page rows get this far, and wanted() gives each of them a page, so found->page can be
    // read without a test below.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (takesVideos(index))
        flags |= Qt::ItemIsDropEnabled;
    if (found->page->kind() == Kind::collection)
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

bool SidebarModel::takesVideos(const QModelIndex& index) const {
    const Row* found = row(index);
    if (!found || !found->page)
        return false;
    const Kind kind = found->page->kind();
    return kind == Kind::upNext || kind == Kind::watchLater || kind == Kind::collection;
}

QStringList SidebarModel::mimeTypes() const {
    return {QStringLiteral("text/plain"), QString::fromLatin1(collectionRowsMime)};
}

// Row numbers under the Collections header equal positions in userCollections(), because wanted()
// adds one row per collection in that order. Other rows in the selection are skipped. With no
// collection among them the result is null and no drag starts; otherwise the caller owns the
// object.
QMimeData* SidebarModel::mimeData(const QModelIndexList& indexes) const {
    QStringList offsets;
    const QModelIndex collections = headerIndex(Section::collections);
    for (const QModelIndex& index : indexes) {
        const auto shown = page(index);
        if (shown && shown->kind() == Kind::collection && index.parent() == collections)
            offsets << QString::number(index.row());
    }
    if (offsets.isEmpty())
        return nullptr;
    // Our own type only: the rows are no videos to drop on other targets.
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(collectionRowsMime),
                  offsets.join(QLatin1Char(',')).toLatin1());
    return data;
}

Qt::DropActions SidebarModel::supportedDropActions() const {
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

// The library rearranges the collections on the drop. The base removeRows() is not overridden and
// removes nothing, so a view that clears the source rows after a move takes none away.
Qt::DropActions SidebarModel::supportedDragActions() const {
    return Qt::MoveAction;
}

// A negative row means a drop on parent itself, not between its children. With three collections,
// a drop on the header gives 3, one between the first two gives 1, and one on the third row gives
// 2.
std::optional<int> SidebarModel::collectionDestination(int row, const QModelIndex& parent) const {
    const QModelIndex collections = headerIndex(Section::collections);
    // An invalid header index would equal the parent of any top-level row in the last test below,
    // so it has to be turned away first. While the placeholder shows, there is no collection to
    // move.
    if (!collections.isValid() || placeholderIndex().isValid())
        return std::nullopt;
    const int count = rowCount(collections);
    if (parent == collections)
        return row < 0 ? count : std::min(row, count);
    // Dropped onto a collection row: it goes before that row.
    if (parent.parent() == collections)
        return parent.row();
    return std::nullopt;
}

bool SidebarModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                   const QModelIndex& parent) const {
    if (!data)
        return false;
    // The type of collection rows is tested first and settles the answer alone. Plain text is
    // taken only on a row, never between rows.
    if (data->hasFormat(QString::fromLatin1(collectionRowsMime)))
        return collectionDestination(row, parent).has_value();
    return data->hasText() && row < 0 && takesVideos(parent);
}

bool SidebarModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                const QModelIndex& parent) {
    // The code below reads collectionDestination() and page(parent) without a test; this check is
    // what ensures that both hold a value.
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    if (data->hasFormat(QString::fromLatin1(collectionRowsMime))) {
        const QSet<int> offsets = offsetsOf(*data);
        if (!offsets.isEmpty())
            library_.moveCollections(offsets, *collectionDestination(row, parent));
        return true;
    }
    // The whole text is one id; it is only compared with the ids the
    // library and the search results hold, never opened or parsed.
    const QStringList ids = model_.adopt(QStringList{data->text()});
    const LibraryPage target = *page(parent);
    if (!ids.isEmpty()) {
        switch (target.kind()) {
        case Kind::upNext:
            library_.addToEnd(ids);
            break;
        case Kind::watchLater:
            library_.addToCollection(ids, Library::watchLaterID());
            break;
        // takesVideos() lets three kinds through, so a collection is what is left here. A further
        // kind allowed there needs its own case in this switch.
        default:
            library_.addToCollection(ids, target.collectionID());
            break;
        }
    }
    return true; // also when nothing was left to add
}

} // namespace orvane
