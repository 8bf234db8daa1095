// The one-click bookmark of the control bar: bookmarks the moment being
// played, or removes the bookmark that lies at it; the symbol (filled and
// yellow when there is one) says which a click will do.
#pragma once

#include "PlayerScreen/BarButton.h"

namespace orvane {

struct ViewEnvironment;

class BookmarkButton : public BarButton {
    Q_OBJECT
public:
    static const QColor& setColor(); // the yellow of a bookmark here

    BookmarkButton(const ViewEnvironment& env, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void clickedNow();
    void refresh();
    void countBookmarks();

    const ViewEnvironment& env_;
    std::size_t count_ = 0;
};

} // namespace orvane
