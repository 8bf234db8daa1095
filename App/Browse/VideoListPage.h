// One list of library videos: All Videos, Continue Watching, Watch Later,
// Finished or a collection. A header (title, counts, Play All, Download
// All, the grid/list switch and the collection options), then the entries
// as a grid of cards or a table, and while something is selected the
// selection bar. The page owns the selection; it empties it only from the
// bar's completion, a click on the grid's empty space and a title change.
// The grid, the table and the empty state cross-fade when the layout or
// the emptiness changes.
#pragma once

#include "Browse/VideoListSource.h"

#include <QString>
#include <QWidget>
#include <memory>

class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace orvane {

class CardGrid;
class ElidedLabel;
class PageSelection;
class SelectionBar;
class VideoListModel;
class VideoTable;
struct ViewEnvironment;

class VideoListPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* layoutKey = "libraryLayout";

    VideoListPage(const ViewEnvironment& env, VideoListSource source, QWidget* parent = nullptr);
    ~VideoListPage() override;

    PageSelection& selection() const { return *selection_; }
    VideoListModel& model() const { return *model_; }
    // "list" shows the table; anything else the grid.
    bool showsTable() const;
    void setLayoutValue(const QString& value);
    // The ids Play All plays.
    QStringList playAllIDs() const;
    // The shown grid or table; none while the other form or the empty state shows.
    CardGrid* grid() const;
    VideoTable* table() const;
    SelectionBar& selectionBar() const { return *bar_; }
    QMenu* collectionOptions() const { return optionsMenu_; }
    // Opens the Rename Collection prompt (window-modal).
    void showRename();

private:
    void refresh();
    void showContent();
    void showForm(QWidget& form);
    void selectionChanged();
    void fillOptions();
    void playAll();
    void downloadAll();

    const ViewEnvironment& env_;
    VideoListSource source_;
    std::unique_ptr<PageSelection> selection_;
    VideoListModel* model_;
    QString title_;
    QString newName_;
    ElidedLabel* titleLabel_;
    QLabel* subtitle_;
    QPushButton* playAll_;
    QPushButton* downloadAll_;
    QToolButton* gridButton_;
    QToolButton* listButton_;
    QToolButton* options_;
    QMenu* optionsMenu_;
    QStackedWidget* content_;
    QWidget* empty_;
    QLabel* emptySymbol_;
    CardGrid* grid_ = nullptr;
    VideoTable* table_ = nullptr;
    SelectionBar* bar_;
};

} // namespace orvane
