/*
 * Measures and paints transcript rows, a start time on the left and the wrapped paragraph beside
 * it. sizeHint and paint each build their own Paragraph from the same text, font and text column,
 * so the height reserved for a row matches what is later drawn in it. No layout is kept between
 * calls, so a change of font or width needs nothing cleared here.
 */
#include "TranscriptRowDelegate.h"

#include "Models/Formatters.h"
#include "Shell/TextStyles.h"
#include "TranscriptListModel.h"

#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

constexpr int sidePadding = 10;
constexpr int verticalPadding = 6;
constexpr int timeColumn = 52;
constexpr int spacing = 8;

// The paragraph laid out in lines of width, breaking inside a word only
// where a word is wider than a line; measured and drawn from the same
// layout, so a row is exactly as tall as the lines it draws.
struct Paragraph {
    Paragraph(const QString& text, const QFont& font, int width) : layout(text, font) {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        // Rounded up because line heights can be fractional: 40.5 must reserve 41 pixels, or the
        // last line would be cut.
        height = static_cast<int>(std::ceil(y));
    }
    QTextLayout layout;
    int height = 0;
};

// For a row 400 wide starting at 0, the text begins at 10 + 52 + 8 = 70 and is 400 - 70 - 10 = 320
// wide.
QRect textRect(const QRect& row) {
    return row.adjusted(sidePadding + timeColumn + spacing, verticalPadding, -sidePadding,
                        -verticalPadding);
}

} // namespace

TranscriptRowDelegate::TranscriptRowDelegate(QAbstractItemView& view) : ViewportRowDelegate(view) {}

QSize TranscriptRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const QFont font = styledFont(option.font, TextStyle::callout);
    // Only the width of this rectangle is used. The floor of 40 keeps the line width positive in a
    // very narrow view, and paint must apply the same floor to break lines alike.
    const int width = std::max(40, textRect(QRect(0, 0, rowWidth(), 0)).width());
    const Paragraph text(index.data().toString(), font, width);
    return {rowWidth(), text.height + 2 * verticalPadding};
}

void TranscriptRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    painter->save();
    const QPalette& palette = option.palette;
    paintBackground(*painter, option, index.data(TranscriptListModel::currentRole).toBool(), 0.15f);
    const QFont textFont = styledFont(option.font, TextStyle::callout);
    const QFont timeFont = styledFont(option.font, TextStyle::caption);
    // The wrapping matches sizeHint only while option.rect is as wide as rowWidth().
    const QRect text = textRect(option.rect);
    // The time sits on the first line's baseline.
    const int baseline = text.top() + QFontMetrics(textFont).ascent();
    painter->setFont(timeFont);
    painter->setPen(secondaryColor(palette));
    painter->drawText(QPoint(option.rect.left() + sidePadding, baseline),
                      fmtTime(index.data(TranscriptListModel::startRole).toDouble()));
    painter->setPen(palette.color(QPalette::Text));
    const Paragraph paragraph(index.data().toString(), textFont, std::max(40, text.width()));
    paragraph.layout.draw(painter, text.topLeft());
    painter->restore();
}

} // namespace orvane
