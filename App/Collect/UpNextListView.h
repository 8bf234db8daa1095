// The rows of the Up Next list as an item view: several rows selected and
// dragged at once, dropped only between rows as one library move; Delete
// and Backspace remove the selected rows; a row's remove button (shown on
// hover), double-click and context menu act on its video. Tab reaches the
// list, the arrow keys move along it and Return plays the current row; a
// screen reader finds each row with its remove button.
#pragma once

#include <QListView>

namespace orvane {

class UpNextDelegate;
class UpNextModel;
struct ViewEnvironment;

class UpNextListView : public QListView {
    Q_OBJECT
public:
    UpNextListView(const ViewEnvironment& env, UpNextModel& rows, bool compact,
                   QWidget* parent = nullptr);

    // The row a drop at pos (in the viewport) lands before: the row whose
    // upper half holds pos, the next one for its lower half, the count
    // below the last row.
    int dropRow(const QPoint& pos) const;
    // The menu of the row's video, as its context menu shows it.
    QMenu* rowMenu(int row, QWidget* parent);
    // Space left and right of the rows.
    void setSideMargin(int margin) { setViewportMargins(margin, 0, margin, 0); }
    // Opens the row's video from the event loop, as a double-click does.
    void playLater(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovered(int row);
    void openLater(const QString& id);
    // The dragged rows named by the drop's data, when they are all ours.
    QList<int> draggedRows(const QMimeData* data) const;

    const ViewEnvironment& env_;
    UpNextModel& rows_;
    UpNextDelegate* delegate_;
    int dropIndicatorRow_ = -1;
};

} // namespace orvane
