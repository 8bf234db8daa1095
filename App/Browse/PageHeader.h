// The header of the video list, search and channel pages: a large title
// that gives way to the controls beside it, a secondary subtitle under it,
// the controls at the trailing edge, and the hairline under the whole header.
#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace orvane {

class ElidedLabel;

class PageHeader : public QWidget {
    Q_OBJECT
public:
    // The header's contents from the page's leading and trailing edges; what
    // the page shows under it keeps to the same lines.
    static constexpr int sideMargin = 24;

    explicit PageHeader(QWidget* parent);

    ElidedLabel* title() const { return title_; }
    QLabel* subtitle() const { return subtitle_; }
    // Adds a control at the trailing edge, after those added before.
    void addTrailing(QWidget* control, Qt::Alignment alignment = {});
    // Adds the header and the hairline under it to column.
    void placeIn(QVBoxLayout& column);

private:
    QHBoxLayout* row_;
    ElidedLabel* title_;
    QLabel* subtitle_;
};

} // namespace orvane
