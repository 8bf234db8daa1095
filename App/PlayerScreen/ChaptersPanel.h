// The Chapters page of the side panel: the loaded video's chapters with the
// one playing marked and its progress, scrolled to the centre whenever
// playback enters another chapter. A click seeks to the chapter; its
// context menu goes to it or saves it as a video file.
#pragma once

#include <QWidget>
#include <memory>

class QListView;
class QMenu;
class QStackedLayout;

namespace orvane {

class CentreScroll;
class ChapterListModel;
class UnavailableView;
struct ViewEnvironment;

class ChaptersPanel : public QWidget {
    Q_OBJECT
public:
    ChaptersPanel(const ViewEnvironment& env, QWidget* parent = nullptr);
    ~ChaptersPanel() override;

    // The context menu for the chapter in the row, owned by parent.
    QMenu* contextMenu(int row, QWidget* parent);
    QListView& list() const { return *list_; }
    ChapterListModel& rows() const { return *rows_; }

private:
    void refresh();

    const ViewEnvironment& env_;
    ChapterListModel* rows_;
    QStackedLayout* stack_;
    UnavailableView* empty_;
    QListView* list_;
    std::unique_ptr<CentreScroll> follow_;
};

} // namespace orvane
