// The list layout of a video list page: one row per entry in page order and
// six fixed columns, no sorting. Its row selection and the page's selection
// mirror each other; a right-click opens the video menu for the clicked row
// or, inside the selection, for the selection in table order; a double-click
// or Return on the current row plays; a title cell drags its row's id.
#pragma once

#include <QMimeData>
#include <QStringList>
#include <QTableView>
#include <memory>

namespace orvane {

class PageSelection;
class VideoListModel;
struct ViewEnvironment;

class VideoTable : public QTableView {
    Q_OBJECT
public:
    static constexpr int rowHeight = 44;

    VideoTable(const ViewEnvironment& env, VideoListModel& model, PageSelection& selection,
               QWidget* parent = nullptr);

    // The ids a menu or a double-click on row acts on, in table order.
    QStringList idsFor(int row) const;
    // The drag payload of row's title cell.
    std::unique_ptr<QMimeData> dragData(int row) const;
    // What a double-click on the row does.
    void activate(int row);
    // The menu for a right-click on the row, filled as when it shows.
    std::unique_ptr<class QMenu> menuFor(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void updateGeometries() override;

private:
    void pushSelection();
    void pullSelection();

    const ViewEnvironment& env_;
    VideoListModel& model_;
    PageSelection& selection_;
    bool mirroring_ = false;
    bool placing_ = false; // in updateGeometries
};

} // namespace orvane
