// One comment of the Comments page: a header with the pin mark, the author
// (in the accent colour when the video's creator wrote it), the age and the
// like count, and the text, selectable, with its web and timestamp links.
#pragma once

#include "Models/Comment.h"

#include <QWidget>
#include <functional>

class QLabel;

namespace orvane {

class Clock;

class CommentRow : public QWidget {
    Q_OBJECT
public:
    // onLink is given every clicked link as the text's anchor wrote it.
    CommentRow(const Comment& comment, const Clock& clock,
               std::function<void(const QString& link)> onLink, QWidget* parent = nullptr);

    const Comment& comment() const { return comment_; }
    QLabel& text() const { return *text_; }

private:
    Comment comment_;
    QLabel* text_;
};

} // namespace orvane
