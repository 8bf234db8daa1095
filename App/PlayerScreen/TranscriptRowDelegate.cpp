#include "TranscriptRowDelegate.h"

#include "Models/Formatters.h"
#include "Shell/TextStyles.h"
#include "TranscriptListModel.h"

#include <QPainter>
#include <algorithm>

namespace orvane {
namespace {

constexpr int sidePadding = 10;
constexpr int verticalPadding = 6;
constexpr int timeColumn = 52;
constexpr int spacing = 8;

QRect textRect(const QRect& row) {
    return row.adjusted(sidePadding + timeColumn + spacing, verticalPadding, -sidePadding,
                        -verticalPadding);
}

} // namespace

TranscriptRowDelegate::TranscriptRowDelegate(QAbstractItemView& view) : ViewportRowDelegate(view) {}

QSize TranscriptRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const QFont font = styledFont(option.font, TextStyle::callout);
    const int width = std::max(40, rowWidth() - 2 * sidePadding - timeColumn - spacing);
    const QRect bounds = QFontMetrics(font).boundingRect(QRect(0, 0, width, 100000),
                                                         Qt::TextWordWrap, index.data().toString());
    return {rowWidth(), bounds.height() + 2 * verticalPadding};
}

void TranscriptRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    painter->save();
    const QPalette& palette = option.palette;
    paintBackground(*painter, option, index.data(TranscriptListModel::currentRole).toBool(), 0.15f);
    const QFont textFont = styledFont(option.font, TextStyle::callout);
    const QFont timeFont = styledFont(option.font, TextStyle::caption);
    const QRect text = textRect(option.rect);
    // The time sits on the first line's baseline.
    const int baseline = text.top() + QFontMetrics(textFont).ascent();
    painter->setFont(timeFont);
    painter->setPen(secondaryColor(palette));
    painter->drawText(QPoint(option.rect.left() + sidePadding, baseline),
                      fmtTime(index.data(TranscriptListModel::startRole).toDouble()));
    painter->setFont(textFont);
    painter->setPen(palette.color(QPalette::Text));
    painter->drawText(text, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                      index.data().toString());
    painter->restore();
}

} // namespace orvane
