/*
 * Shows the library's sections as a tree whose selection and the player model's page follow each
 * other, with a mini player below. Choosing a row goes through followSelection() to the model, and
 * a change in the model comes back through showPage(), which stops as soon as the right row is
 * selected, so the two do not chase each other. While rows are inserted, removed or moved,
 * rowsChanging_ cuts the first of these paths, and showPage() restores the selection afterwards.
 * Context menus are built per row by fillMenu() and act on the library or the model, in some cases
 * after a window-modal dialog.
 */
#include "Browse/LibrarySidebar.h"

#include "Browse/MiniPlayer.h"
#include "Browse/OfflineItem.h"
#include "Browse/RenameCollectionDialog.h"
#include "Browse/RowAccessibility.h"
#include "Browse/SidebarItemDelegate.h"
#include "Browse/SidebarModel.h"
#include "Library/Library.h"
#include "Player/PlayerModel.h"
#include "Shell/HoverTip.h"
#include "Shell/Symbols.h"
#include "Shell/ViewEnvironment.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace orvane {

namespace {

using Kind = LibraryPage::Kind;

// Tells the delegate when a widget on a row wants another height.
class RowWidgetWatcher : public QObject {
    Q_OBJECT
public:
    RowWidgetWatcher(QTreeView& list, SidebarItemDelegate& delegate)
        : QObject(&list), delegate_(delegate) {}

    // The page is kept rather than a model index, because an index may go stale when rows come and
    // go. The row is looked up anew at each event. All watched widgets must belong to the same
    // model, since only the last one given is kept.
    void watch(QWidget& widget, const LibraryPage& page, SidebarModel& rows) {
        widget.installEventFilter(this);
        pages_.push_back({&widget, page});
        rows_ = &rows;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt posts a LayoutRequest to a widget when its layout needs doing again, for example
        // after a label in it was shown or hidden. The delegate's signal then makes the list ask
        // for the row's height again.
        if (event->type() == QEvent::LayoutRequest && rows_)
            for (const auto& [widget, page] : pages_)
                if (widget == watched)
                    emit delegate_.sizeHintChanged(rows_->indexOf(page));
        // The event is only observed; the widget still has to handle it itself.
        return false;
    }

private:
    SidebarItemDelegate& delegate_;
    SidebarModel* rows_ = nullptr;
    std::vector<std::pair<QObject*, LibraryPage>> pages_;
};

} // namespace

LibrarySidebar::LibrarySidebar(const ViewEnvironment& env, QWidget* parent)
    : QWidget(parent), env_(env) {
    setObjectName(QStringLiteral("librarySidebar"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Comes before the model, which is told whether to have a row for the devices. Without a
    // factory there is no such widget, and placeRowWidgets() leaves that part out.
    devices_ = env_.devicesItem ? env_.devicesItem(env_, this) : nullptr;
    rows_ = new SidebarModel(env_.library, env_.model, devices_ != nullptr, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(0);

    list_ = new QTreeView(this);
    list_->setObjectName(QStringLiteral("sidebarList"));
    // Before the list's own handlers: when a removed row was selected the
    // list selects another one, which must not choose its page.
    auto changing = [this] {
        rowsChanging_ = true;
    };
    connect(rows_, &QAbstractItemModel::rowsAboutToBeInserted, this, changing);
    connect(rows_, &QAbstractItemModel::rowsAboutToBeRemoved, this, changing);
    connect(rows_, &QAbstractItemModel::rowsAboutToBeMoved, this, changing);
    list_->setModel(rows_);
    list_->setAccessibleName(QStringLiteral("Library"));
    // Reached by Tab; a click leaves the plain keys to the player's keys.
    list_->setFocusPolicy(Qt::TabFocus);
    // Its rows for a screen reader, with the + on the Collections header.
    exposeRows(*list_, {[](const QModelIndex& row) {
                            return row.data(SidebarModel::keyRole).toString();
                        },
                        [](const QModelIndex& row) {
                            switch (static_cast<SidebarModel::RowKind>(
                                row.data(SidebarModel::kindRole).toInt())) {
                            case SidebarModel::RowKind::header:
                                return QAccessible::Heading;
                            case SidebarModel::RowKind::placeholder:
                                return QAccessible::StaticText;
                            case SidebarModel::RowKind::page:
                                // Rows that lead to a page leave the switch and are reported as
                                // tree items.
                                break;
                            }
                            return QAccessible::TreeItem;
                        },
                        [this](const QModelIndex& row) {
                            // Sets the page directly, without going through the selection; the
                            // model's signal then selects the row. Rows that have no page do
                            // nothing.
                            if (const auto page = rows_->page(row))
                                env_.model.setPage(*page);
                        },
                        {}});
    delegate_ = new SidebarItemDelegate(*list_);
    list_->setItemDelegate(delegate_);
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    // The user cannot open or close a section, so the code has to expand each one: expandAll() for
    // those present at the start, the rowsInserted handler for later ones.
    list_->setItemsExpandable(false);
    list_->setIndentation(0);
    // Rows that carry a widget can be taller than the others and change their height while shown.
    list_->setUniformRowHeights(false);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setDragDropMode(QAbstractItemView::DragDrop);
    // After a move, an item view by default removes the dragged rows from its model. A copy leaves
    // them in place.
    list_->setDefaultDropAction(Qt::CopyAction);
    list_->setDropIndicatorShown(true);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The sidebar's material shows through the list.
    // A clear base colour rather than a style sheet: a style sheet fixes
    // the palette of the rows' widgets when they are polished, so they would
    // not follow a change of the application palette.
    list_->viewport()->setAutoFillBackground(false);
    QPalette clear = list_->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    list_->setPalette(clear);
    column->addWidget(list_, 1);

    footer_ = new QWidget(this);
    footer_->setObjectName(QStringLiteral("sidebarFooter"));
    auto* footerColumn = new QVBoxLayout(footer_);
    footerColumn->setContentsMargins(0, 0, 0, 0);
    footerColumn->setSpacing(0);
    auto* line = new QFrame(footer_);
    line->setObjectName(QStringLiteral("miniPlayerDivider"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette dim = line->palette();
    // The line takes the text colour at 15 percent opacity, so it stays faint on both light and
    // dark palettes.
    QColor separator = dim.color(QPalette::WindowText);
    separator.setAlphaF(0.15f);
    dim.setColor(QPalette::WindowText, separator);
    line->setPalette(dim);
    footerColumn->addWidget(line);
    miniPlayer_ = new MiniPlayer(env_, footer_);
    footerColumn->addWidget(miniPlayer_);
    column->addWidget(footer_);
    // The signal reports changes only, so the call below sets the state for the video that may
    // already be there.
    connect(&env_.model, &PlayerModel::videoChanged, this, &LibrarySidebar::refreshFooter);
    refreshFooter();

    // Needs the list with its model and delegate in place, since the widgets are put on model rows
    // and the watcher reports to the delegate.
    placeRowWidgets();
    list_->expandAll();

    // Runs after the rows have changed. The flag is lowered first, so the selection that
    // showPage() makes passes through followSelection() again, which then sets the page the model
    // already has.
    auto changed = [this] {
        rowsChanging_ = false;
        showPage();
    };
    connect(rows_, &QAbstractItemModel::rowsInserted, this,
            [this, changed](const QModelIndex& parent, int first, int last) {
                // Only new top-level rows need expanding: an insert from 2 to 3 without a parent
                // expands rows 2 and 3. Rows added below a section appear in one that is already
                // open.
                if (!parent.isValid())
                    for (int row = first; row <= last; ++row)
                        list_->expand(rows_->index(row, 0));
                changed();
            });
    connect(rows_, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(rows_, &QAbstractItemModel::rowsMoved, this, changed);
    // Made after setModel(), because setting a model gives the list a new selection model and a
    // connection to the former one would be lost.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &LibrarySidebar::followSelection);
    connect(&env_.model, &PlayerModel::windowChanged, this, &LibrarySidebar::showPage);
    connect(list_, &QWidget::customContextMenuRequested, this, &LibrarySidebar::openMenu);
    focusByTabOnly(*this);
    showPage();
}

void LibrarySidebar::placeRowWidgets() {
    auto* watcher = new RowWidgetWatcher(*list_, *delegate_);

    // The + on the Collections header; the header's text stays the delegate's.
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("collectionsHeader"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 4, 8, 0);
    headerRow->addStretch(1);
    newCollection_ = new QToolButton(header);
    newCollection_->setObjectName(QStringLiteral("newCollection"));
    newCollection_->setAutoRaise(true);
    newCollection_->setAccessibleName(QStringLiteral("New Collection"));
    newCollection_->setFocusPolicy(Qt::TabFocus);
    newCollection_->setIconSize(QSize(14, 14));
    setSymbol(*newCollection_, QStringLiteral("plus"));
    HoverTip::attach(*newCollection_, QStringLiteral("New collection"), env_.clock);
    headerRow->addWidget(newCollection_);
    connect(newCollection_, &QToolButton::clicked, this, [this] {
        // A further click while an empty list is already set changes nothing.
        if (env_.model.newCollectionFor() != QStringList())
            env_.model.setNewCollectionFor(QStringList());
    });
    list_->setIndexWidget(rows_->headerIndex(SidebarModel::Section::collections), header);

    offline_ = new OfflineItem(env_.downloads, env_.library, nullptr, env_.reduceMotion);
    // Clicks and drops reach the row beneath.
    offline_->setAttribute(Qt::WA_TransparentForMouseEvents);
    const LibraryPage offline = LibraryPage::of(Kind::offline);
    list_->setIndexWidget(rows_->indexOf(offline), offline_);
    watcher->watch(*offline_, offline, *rows_);

    if (devices_) {
        // A name the factory has given is kept; the default applies only when there is none.
        devices_->setObjectName(devices_->objectName().isEmpty() ? QStringLiteral("devicesItem")
                                                                 : devices_->objectName());
        devices_->setAttribute(Qt::WA_TransparentForMouseEvents);
        const LibraryPage devices = LibraryPage::of(Kind::devices);
        list_->setIndexWidget(rows_->indexOf(devices), devices_);
        watcher->watch(*devices_, devices, *rows_);
    }
}

void LibrarySidebar::refreshFooter() {
    // The dividing line sits in the footer too, so it goes together with the mini player when
    // there is no video.
    footer_->setVisible(env_.model.meta().has_value());
}

void LibrarySidebar::followSelection() {
    // Selections the list makes by itself while rows change are not the user's choice. For
    // example, removing the selected row makes the list pick another one.
    if (rowsChanging_)
        return;
    const QModelIndexList chosen = list_->selectionModel()->selectedIndexes();
    if (chosen.size() != 1)
        return; // an empty selection leaves the page as it is
    if (const auto page = rows_->page(chosen.front()))
        env_.model.setPage(*page);
}

void LibrarySidebar::showPage() {
    const QModelIndex row = rows_->indexOf(env_.model.page());
    QItemSelectionModel& selection = *list_->selectionModel();
    // The current page may have no row here. Clearing the selection does not change the page,
    // since followSelection() ignores an empty one.
    if (!row.isValid()) {
        selection.clearSelection();
        return;
    }
    // Ends the round trip: a click selects the row, followSelection() sets the page, the model's
    // signal leads here, and the row is already the only one selected.
    if (selection.isSelected(row) && selection.selectedIndexes().size() == 1)
        return;
    selection.setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
}

RenameCollectionDialog* LibrarySidebar::renameDialog() const {
    return renaming_;
}

QMessageBox* LibrarySidebar::deleteConfirmation() const {
    return deleting_;
}

bool LibrarySidebar::fillMenu(QMenu& menu, const QModelIndex& index) {
    const auto page = rows_->page(index);
    // False tells openMenu() to show nothing. This holds for rows without a page, for collections
    // missing from the library, and for pages that are neither a collection nor a channel.
    if (!page)
        return false;
    if (page->kind() == Kind::collection) {
        const auto collection = env_.library.collection(page->collectionID());
        if (!collection)
            return false;
        // The actions and the dialogs they open keep their own copies of the id and the name, so
        // they do not depend on the row or on this lookup later on.
        const QUuid id = collection->id;
        const QString name = collection->name;
        connect(menu.addAction(QStringLiteral("Rename…")), &QAction::triggered, this,
                [this, id, name] { rename(id, name); });
        QAction* keep = menu.addAction(QStringLiteral("Keep Everything Downloaded"));
        keep->setCheckable(true);
        keep->setChecked(collection->downloadAll);
        // Connected after setChecked(), so that showing the present state does not write it back
        // to the library.
        connect(keep, &QAction::toggled, this,
                [this, id](bool on) { env_.library.setDownloadAll(id, on); });
        menu.addSeparator();
        connect(menu.addAction(QStringLiteral("Delete Collection…")), &QAction::triggered, this,
                [this, id, name] { confirmDelete(id, name); });
        return true;
    }
    if (page->kind() == Kind::channel) {
        const QString key = page->channelKey();
        // The model is both the target and the context of the posted call, so the check still runs
        // if the sidebar is destroyed in between.
        PlayerModel* model = &env_.model;
        connect(menu.addAction(QStringLiteral("Check for New Videos")), &QAction::triggered, this,
                [model, key] {
                    // Posted: the check starts once the menu has gone; nothing
                    // waits for it or cancels it, and the row's count follows
                    // the library when the listing is stored.
                    QMetaObject::invokeMethod(
                        model, [model, key] { model->refreshChannel(key); }, Qt::QueuedConnection);
                });
        menu.addSeparator();
        connect(menu.addAction(QStringLiteral("Unfollow")), &QAction::triggered, this,
                [this, key] { env_.model.unfollow(key); });
        return true;
    }
    return false;
}

void LibrarySidebar::openMenu(const QPoint& position) {
    // exec() returns only when the menu has closed, so a menu on the stack outlives its use. For a
    // scroll area the requested position is in viewport coordinates, which suits both indexAt()
    // and the mapping to the screen.
    QMenu menu(this);
    if (fillMenu(menu, list_->indexAt(position)))
        menu.exec(list_->viewport()->mapToGlobal(position));
}

void LibrarySidebar::rename(const QUuid& id, const QString& name) {
    auto* dialog = new RenameCollectionDialog(name, this);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the new name is read when the dialog is accepted. The dialog
    // still exists then, because deletion on close is deferred.
    connect(dialog, &QDialog::accepted, this,
            [this, dialog, id] { env_.library.rename(id, dialog->name()); });
    renaming_ = dialog;
    dialog->open();
}

void LibrarySidebar::confirmDelete(const QUuid& id, const QString& name) {
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("deleteCollection"));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    const QString title = QStringLiteral("Delete \u201C") + name + QStringLiteral("\u201D?");
    box->setWindowTitle(title);
    // A name that contains markup is shown as typed instead of being rendered as rich text.
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    box->setInformativeText(QStringLiteral("The videos stay in your library."));
    QPushButton* confirm =
        box->addButton(QStringLiteral("Delete Collection"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("deleteCollectionConfirm"));
    box->addButton(QMessageBox::Cancel);
    // Pressing Return on the freshly opened box cancels, so deleting takes a deliberate choice.
    box->setDefaultButton(QMessageBox::Cancel);
    connect(box, &QMessageBox::buttonClicked, this, [this, confirm, id](QAbstractButton* button) {
        // The signal comes for Cancel as well, so the button decides.
        if (button != confirm)
            return;
        // Leaves the collection's page before the collection goes, so the model's page does not
        // name one that no longer exists. If another page is shown, it stays.
        if (env_.model.page() == LibraryPage::collection(id))
            env_.model.setPage(LibraryPage::home());
        env_.library.deleteCollection(id);
    });
    deleting_ = box;
    box->open();
}

} // namespace orvane

#include "LibrarySidebar.moc"
