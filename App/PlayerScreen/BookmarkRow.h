// One bookmark on the Notes page: its time (a click seeks there), its note
// being edited, saved only on Return, and a remove button; the context menu
// goes to it, saves the stretch from it as a video file or removes it.
#pragma once

#include "Models/Bookmark.h"

#include <QWidget>

class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace orvane {

struct ViewEnvironment;

class BookmarkRow : public QWidget {
    Q_OBJECT
public:
    // The note field is filled from the bookmark once, here.
    BookmarkRow(const ViewEnvironment& env, const Bookmark& bookmark, QWidget* parent = nullptr);

    const Bookmark& bookmark() const { return bookmark_; }
    // The stored bookmark changed: kept for the menu's label, while the
    // text being edited stays as it is.
    void setBookmark(const Bookmark& bookmark);
    QMenu* contextMenu(QWidget* parent);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void saveNote();

    const ViewEnvironment& env_;
    Bookmark bookmark_;
    QPushButton* time_;
    QLineEdit* note_;
    QToolButton* remove_;
};

} // namespace orvane
