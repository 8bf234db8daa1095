#include "Browse/VideoTable.h"

#include "Browse/PageHeader.h"
#include "Browse/PageSelection.h"
#include "Browse/ThumbnailImages.h"
#include "Browse/VideoListModel.h"
#include "Browse/VideoMenu.h"
#include "Browse/VideoTableDelegate.h"
#include "Player/PlayerModel.h"
#include "Shell/ViewEnvironment.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>

namespace orvane {

VideoTable::VideoTable(const ViewEnvironment& env, VideoListModel& model, PageSelection& selection,
                       QWidget* parent)
    : QTableView(parent), env_(env), model_(model), selection_(selection) {
    setObjectName(QStringLiteral("videoTable"));
    setAccessibleName(QStringLiteral("Videos"));
    // Reached by Tab; a click leaves the plain keys to the player's keys.
    setFocusPolicy(Qt::TabFocus);
    setModel(&model_);
    setItemDelegate(new VideoTableDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSortingEnabled(false);
    setShowGrid(false);
    setWordWrap(false);
    setAlternatingRowColors(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setMinimumSectionSize(58);
    header->setSectionResizeMode(VideoListModel::title, QHeaderView::Stretch);
    const auto fixed = [header](int column, int width) {
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        header->resizeSection(column, width);
    };
    fixed(VideoListModel::length, 58);
    fixed(VideoListModel::progress, 84);
    header->setSectionResizeMode(VideoListModel::collections, QHeaderView::Interactive);
    header->resizeSection(VideoListModel::collections, 90);
    fixed(VideoListModel::added, 58 + 16);
    fixed(VideoListModel::offline, 84);
    setMinimumWidth(150 + 58 + 84 + 70 + 74 + 84);

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &VideoTable::pushSelection);
    connect(&selection_, &PageSelection::changed, this, &VideoTable::pullSelection);
    // Rows that come, go or move keep the page's selection.
    connect(&model_, &QAbstractItemModel::rowsInserted, this, &VideoTable::pullSelection);
    connect(&model_, &QAbstractItemModel::rowsMoved, this, &VideoTable::pullSelection);
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { activate(index.row()); });
    connect(&ThumbnailImages::shared(), &ThumbnailImages::loaded, viewport(),
            qOverload<>(&QWidget::update));
    pullSelection();
}

QStringList VideoTable::idsFor(int row) const {
    if (row < 0 || row >= model_.rowCount())
        return {};
    const QString id = model_.entries()[static_cast<std::size_t>(row)].id;
    if (!selection_.contains(id))
        return {id};
    return selection_.inOrder(model_.ids());
}

std::unique_ptr<QMimeData> VideoTable::dragData(int row) const {
    return std::unique_ptr<QMimeData>(model_.mimeData({model_.index(row, VideoListModel::title)}));
}

void VideoTable::activate(int row) {
    const QStringList ids = idsFor(row);
    if (!ids.isEmpty())
        env_.model.play(ids);
}

std::unique_ptr<QMenu> VideoTable::menuFor(int row) {
    auto menu = std::make_unique<QMenu>(this);
    VideoMenu::fill(*menu, env_, idsFor(row), model_.collection());
    return menu;
}

void VideoTable::keyPressEvent(QKeyEvent* event) {
    // The item view would only report the row as activated; here Return
    // plays it, as a double-click does.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && held == Qt::NoModifier && currentIndex().isValid()) {
        activate(currentIndex().row());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void VideoTable::mousePressEvent(QMouseEvent* event) {
    // A right-click opens the menu and leaves the selection as it is.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void VideoTable::contextMenuEvent(QContextMenuEvent* event) {
    // A mouse's menu event comes from the viewport in its coordinates, a
    // keyboard's to the table in the table's: the global point serves both.
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    if (!index.isValid())
        return;
    menuFor(index.row())->exec(event->globalPos());
}

void VideoTable::startDrag(Qt::DropActions) {
    // The pressed row alone, and only from its title cell.
    const QModelIndex pressed = currentIndex();
    if (!pressed.isValid() || pressed.column() != VideoListModel::title)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(dragData(pressed.row()).release());
    drag->exec(Qt::CopyAction);
}

void VideoTable::updateGeometries() {
    if (placing_)
        return;
    const QScopedValueRollback placing(placing_, true);
    QTableView::updateGeometries();
    // The header and the rows keep to the page header's side lines, so the
    // first column starts under the page's title and the last one ends short
    // of the window's edge; the table view itself only leaves room for its
    // headers.
    const QMargins margins = viewportMargins();
    setViewportMargins(PageHeader::sideMargin, margins.top(), PageHeader::sideMargin,
                       margins.bottom());
    const QRect rows = viewport()->geometry();
    QHeaderView* header = horizontalHeader();
    header->setGeometry(rows.left(), rows.top() - header->height(), rows.width(), header->height());
}

void VideoTable::pushSelection() {
    if (mirroring_)
        return;
    QSet<QString> ids;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        ids.insert(model_.entries()[static_cast<std::size_t>(index.row())].id);
    // Selected videos no longer on the page stay selected.
    for (const QString& id : selection_.ids())
        if (model_.row(id) < 0)
            ids.insert(id);
    mirroring_ = true;
    selection_.set(std::move(ids));
    mirroring_ = false;
}

void VideoTable::pullSelection() {
    if (mirroring_)
        return;
    QItemSelection rows;
    for (const QString& id : selection_.ids()) {
        const int row = model_.row(id);
        if (row >= 0)
            rows.select(model_.index(row, 0), model_.index(row, model_.columnCount() - 1));
    }
    mirroring_ = true;
    selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    mirroring_ = false;
}

} // namespace orvane
