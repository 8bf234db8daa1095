/*
 * Turns mouse, key, drag and menu input on the queue's rows into calls on the library or the
 * player. The view edits no rows itself: a removal or move goes to the library, directly or
 * through the model, and the model then follows the library's signals, which brings the change
 * back as row updates. Playing a video ends in openLater, whichever input asked for it. During a
 * drag, draggedRows vets the data, dropRow picks the gap, and dropIndicatorRow_ carries that gap
 * to paintEvent.
 */
#include "Collect/UpNextListView.h"

#include "Browse/RowAccessibility.h"
#include "Browse/ThumbnailImages.h"
#include "Browse/VideoMenu.h"
#include "Collect/UpNextDelegate.h"
#include "Collect/UpNextModel.h"
#include "Library/Library.h"
#include "Player/PlayerModel.h"
#include "Shell/Motion.h"
#include "Shell/MotionRows.h"
#include "Shell/ViewEnvironment.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>

namespace orvane {

UpNextListView::UpNextListView(const ViewEnvironment& env, UpNextModel& rows, bool compact,
                               QWidget* parent)
    : QListView(parent), env_(env), rows_(rows), delegate_(new UpNextDelegate(env, compact, this)) {
    setObjectName(QStringLiteral("upnext-rows"));
    setAccessibleName(QStringLiteral("Up Next"));
    // Reached by Tab; a click leaves the plain keys to the player's keys.
    setFocusPolicy(Qt::TabFocus);
    setModel(&rows_);
    exposeRows(*this,
               {[](const QModelIndex& row) { return row.data(UpNextModel::IdRole).toString(); },
                [](const QModelIndex&) { return QAccessible::ListItem; },
                [this](const QModelIndex& row) { playLater(row.row()); },
                {{QStringLiteral("Remove from Up Next"), &UpNextDelegate::removeButtonRect,
                  [library = &env_.library](const QModelIndex& row) {
                      // The id is read from the index when the action runs, so the right video
                      // goes even if its row has shifted since.
                      library->removeFromUpNext({row.data(UpNextModel::IdRole).toString()});
                  }}}});
    setItemDelegate(delegate_);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The view measures one row and applies that size to the rest, so the delegate must give all
    // rows the same height.
    setUniformItemSizes(true);
    // Without tracking, move events come only while a button is held, and the hovered row would
    // not follow the pointer.
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Drags start here and end here; the view makes the move itself, so no
    // row is ever removed by the drag machinery.
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    // paintEvent draws its own line from dropIndicatorRow_ instead.
    setDropIndicatorShown(false);
    viewport()->setAttribute(Qt::WA_Hover);
    connect(&ThumbnailImages::shared(), &ThumbnailImages::loaded, viewport(),
            qOverload<>(&QWidget::update));
    // A change of the queue moves the rows in sight to their new places.
    delegate_->setMoves(new KeyedRowMotion(*this, UpNextModel::IdRole, [&env] {
        // Read on each call, so a change of the reduced motion setting applies to the next move.
        // The lambda holds env by reference, so env must outlive the view.
        return Motion::animation(Motion::quick(), env.reduceMotion());
    }));
}

int UpNextListView::dropRow(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    // Not over a row: above the first one means the top, anywhere else the end. An empty list
    // gives 0.
    if (!index.isValid()) {
        const int count = rows_.rowCount();
        if (count > 0 && pos.y() < visualRect(rows_.index(0)).top())
            return 0;
        return count;
    }
    // A row with top 100 and height 60 has its centre at 129, so for row 2 a y of 128 gives 2 and
    // a y of 129 gives 3.
    const QRect rect = visualRect(index);
    return pos.y() < rect.center().y() ? index.row() : index.row() + 1;
}

QList<int> UpNextListView::draggedRows(const QMimeData* data) const {
    if (!data || !data->hasFormat(QString::fromLatin1(UpNextModel::mimeType)))
        return {};
    const QString text = QString::fromUtf8(data->data(QString::fromLatin1(UpNextModel::mimeType)));
    QList<int> rows;
    for (const QString& id : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const int row = static_cast<int>(rows_.ids().indexOf(id));
        // One id that has left the list refuses the whole drag, rather than moving just part of
        // it.
        if (row < 0)
            return {};
        rows.append(row);
    }
    // The ids come in the order the drag listed them, which need not be row order: with rows a, b,
    // c, the data "c, a" gives 2, 0 and is returned as 0, 2.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void UpNextListView::dragEnterEvent(QDragEnterEvent* event) {
    if (draggedRows(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void UpNextListView::dragMoveEvent(QDragMoveEvent* event) {
    if (draggedRows(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    const int row = dropRow(event->position().toPoint());
    // Move events come far more often than the gap changes, so repaint only for a new gap.
    if (row != dropIndicatorRow_) {
        dropIndicatorRow_ = row;
        viewport()->update();
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void UpNextListView::dropEvent(QDropEvent* event) {
    // Cleared before the data is checked, so the line goes away for a refused drop too.
    dropIndicatorRow_ = -1;
    viewport()->update();
    // Checked again, since the queue may have changed after the last move event.
    const QList<int> rows = draggedRows(event->mimeData());
    if (rows.isEmpty()) {
        event->ignore();
        return;
    }
    // Counted with the dragged rows still in place, so it has to be taken before the move:
    // dragging row 0 to gap 2 puts it before the row now at 2.
    const int destination = dropRow(event->position().toPoint());
    // Accepted as a copy: the rows were moved in the library already, and a
    // reported move would make the item view remove the dragged rows.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    rows_.moveRows(rows, destination);
}

void UpNextListView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    if (dropIndicatorRow_ < 0 || rows_.rowCount() == 0)
        return;
    // The line between the rows where the drop lands.
    const int count = rows_.rowCount();
    // A gap at or past the count has no row below it, so the line goes under the last row.
    const int y = dropIndicatorRow_ < count ? visualRect(rows_.index(dropIndicatorRow_)).top()
                                            : visualRect(rows_.index(count - 1)).bottom();
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawLine(4, y, viewport()->width() - 4, y);
}

void UpNextListView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        currentIndex().isValid()) {
        // What a double-click does.
        playLater(currentIndex().row());
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        QList<int> rows;
        for (const QModelIndex& index : selectionModel()->selectedRows())
            rows.append(index.row());
        // With nothing selected the key goes on to QListView. The rows are gathered first and
        // removed in one call, as removing them singly would shift the later row numbers.
        if (!rows.isEmpty()) {
            rows_.removeRows(rows);
            event->accept();
            return;
        }
    }
    QListView::keyPressEvent(event);
}

void UpNextListView::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    // Handled ahead of QListView, so pressing the remove button neither selects the row nor starts
    // a drag.
    if (event->button() == Qt::LeftButton && index.isValid() &&
        UpNextDelegate::removeButtonRect(visualRect(index)).contains(pos)) {
        env_.library.removeFromUpNext({index.data(UpNextModel::IdRole).toString()});
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void UpNextListView::mouseMoveEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    setHovered(index.isValid() ? index.row() : -1);
    QListView::mouseMoveEvent(event);
}

void UpNextListView::leaveEvent(QEvent* event) {
    setHovered(-1);
    QListView::leaveEvent(event);
}

void UpNextListView::setHovered(int row) {
    if (delegate_->hoveredRow() == row)
        return;
    const int old = delegate_->hoveredRow();
    delegate_->setHoveredRow(row);
    // The row hovered before may have been removed since, so its number is checked; the new one
    // comes straight from indexAt.
    if (old >= 0 && old < rows_.rowCount())
        viewport()->update(visualRect(rows_.index(old)));
    if (row >= 0)
        viewport()->update(visualRect(rows_.index(row)));
}

void UpNextListView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid()) {
        playLater(index.row());
        event->accept();
        return;
    }
    QListView::mouseDoubleClickEvent(event);
}

// Turns the row into an id at once, because the row number may mean another video when the queued
// call runs. A row out of range does nothing.
void UpNextListView::playLater(int row) {
    if (const auto entry = rows_.entry(row))
        openLater(entry->id);
}

void UpNextListView::openLater(const QString& id) {
    // Opening removes the row from the list; it runs after this event.
    QMetaObject::invokeMethod(
        this,
        [model = QPointer<PlayerModel>(&env_.model), id] {
            // The player model may be gone by the time the event loop gets here. If the view
            // itself goes first, Qt drops the call.
            if (model)
                model->open(id);
        },
        Qt::QueuedConnection);
}

// Returns null for a row without an entry; otherwise parent owns the menu. The actions hold the
// id, not the row, so they still fit if the queue changes while the menu is open.
QMenu* UpNextListView::rowMenu(int row, QWidget* parent) {
    const auto entry = rows_.entry(row);
    if (!entry)
        return nullptr;
    const QString id = entry->id;
    auto* menu = new QMenu(parent);
    menu->addAction(QStringLiteral("Play Now"), this, [this, id] { openLater(id); });
    menu->addAction(QStringLiteral("Move to Top"), this,
                    [library = &env_.library, id] { library->playNext({id}); });
    menu->addAction(QStringLiteral("Remove from Up Next"), this,
                    [library = &env_.library, id] { library->removeFromUpNext({id}); });
    menu->addSeparator();
    QMenu* collections = CollectionsMenu::make(env_, {id}, menu);
    menu->addMenu(collections);
    return menu;
}

void UpNextListView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    QMenu* menu = rowMenu(index.row(), this);
    // popup returns at once, so the menu must outlive this call. Deleting it on close keeps old
    // menus from piling up as children of the view.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace orvane
