// Draws one Up Next row: the video's thumbnail with its marks, the title (at
// most two lines), the detail line (accented in the first row), the channel
// in the full layout, and the remove button while the pointer is over the
// row or while the row has the keyboard focus, with a ring around the
// focused row. The geometry functions are shared with the list's hit test.
#pragma once

#include <QStyledItemDelegate>

namespace orvane {

class KeyedRowMotion;
struct ViewEnvironment;

class UpNextDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int compactThumbnailWidth = 96;
    static constexpr int fullThumbnailWidth = 140;
    static constexpr int verticalPadding = 3;
    static constexpr int spacing = 10;
    static constexpr int removeButtonSize = 22;
    // The ring around the row that has the keyboard focus.
    static constexpr int focusRingWidth = 2;

    UpNextDelegate(const ViewEnvironment& env, bool compact, QObject* parent = nullptr);

    static int thumbnailWidth(bool compact) {
        return compact ? compactThumbnailWidth : fullThumbnailWidth;
    }
    // The remove button's square inside a row's rectangle.
    static QRect removeButtonRect(const QRect& row);

    // The keyed moves the rows are drawn with, none to draw them in place.
    void setMoves(const KeyedRowMotion* moves) { moves_ = moves; }
    // The row under the pointer, -1 for none; its remove button shows.
    void setHoveredRow(int row) { hoveredRow_ = row; }
    int hoveredRow() const { return hoveredRow_; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    void paintRow(QPainter* painter, const QStyleOptionViewItem& option,
                  const QModelIndex& index) const;
    static void paintFocusRing(QPainter& painter, const QStyleOptionViewItem& option);

    const ViewEnvironment& env_;
    const KeyedRowMotion* moves_ = nullptr;
    bool compact_;
    int hoveredRow_ = -1;
};

} // namespace orvane
