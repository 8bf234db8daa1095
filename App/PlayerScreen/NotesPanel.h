// The Notes page of the side panel: adds a bookmark at the position, copies
// the video's bookmarks as Markdown, and lists them as rows kept by
// bookmark id, so a row (and the note being typed in it) lives as long as
// its bookmark does.
#pragma once

#include <QUuid>
#include <QWidget>
#include <map>

class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace orvane {

class BookmarkRow;
class UnavailableView;
struct ViewEnvironment;

class NotesPanel : public QWidget {
    Q_OBJECT
public:
    NotesPanel(const ViewEnvironment& env, QWidget* parent = nullptr);

    // The rows in list order.
    std::vector<BookmarkRow*> rows() const;

private:
    void sync();
    void copyMarkdown();

    const ViewEnvironment& env_;
    QPushButton* add_;
    QPushButton* copy_;
    QStackedLayout* stack_;
    UnavailableView* empty_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    std::map<QUuid, BookmarkRow*> rows_;
};

} // namespace orvane
