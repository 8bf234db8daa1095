// The library's navigation list: the built-in pages, the collections (with
// the + that makes one), the followed channels and the Offline and iPhone &
// iPad rows, with the mini player at its foot while a video is loaded. Its
// highlight is the player model's page both ways: choosing a row sets the
// page, any other change of the page moves the highlight, and an empty
// selection leaves the page alone. Collections are renamed, deleted, kept
// downloaded and reordered here; channels are checked or unfollowed.
#pragma once

#include <QPointer>
#include <QWidget>

class QMenu;
class QMessageBox;
class QToolButton;
class QTreeView;

namespace orvane {

class MiniPlayer;
class OfflineItem;
class RenameCollectionDialog;
class SidebarItemDelegate;
class SidebarModel;
struct ViewEnvironment;

class LibrarySidebar : public QWidget {
    Q_OBJECT
public:
    explicit LibrarySidebar(const ViewEnvironment& env, QWidget* parent = nullptr);

    QTreeView* list() const { return list_; }
    SidebarModel* rows() const { return rows_; }
    QToolButton* newCollectionButton() const { return newCollection_; }
    OfflineItem* offlineItem() const { return offline_; }
    // The divider line and the mini player below the list, shown while a
    // video is loaded.
    QWidget* footer() const { return footer_; }
    MiniPlayer* miniPlayer() const { return miniPlayer_; }

    // Fills menu with the row's context menu; false when the row has none.
    bool fillMenu(QMenu& menu, const QModelIndex& index);
    // The rename prompt or delete confirmation while open.
    RenameCollectionDialog* renameDialog() const;
    QMessageBox* deleteConfirmation() const;

private:
    void placeRowWidgets();
    void refreshFooter();
    void followSelection();
    void showPage();
    void openMenu(const QPoint& position);
    void rename(const QUuid& id, const QString& name);
    void confirmDelete(const QUuid& id, const QString& name);

    const ViewEnvironment& env_;
    SidebarModel* rows_;
    QTreeView* list_;
    SidebarItemDelegate* delegate_;
    QToolButton* newCollection_ = nullptr;
    OfflineItem* offline_ = nullptr;
    QWidget* devices_ = nullptr;
    QWidget* footer_;
    MiniPlayer* miniPlayer_;
    QPointer<RenameCollectionDialog> renaming_;
    QPointer<QMessageBox> deleting_;
    // The rows are changing: the list's own moves of its selection then
    // choose no page.
    bool rowsChanging_ = false;
};

} // namespace orvane
