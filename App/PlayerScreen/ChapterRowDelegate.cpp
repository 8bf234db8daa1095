/*
 * Measures and paints one chapter row from what the model's roles return. sizeHint and paint share
 * fontsFor, lengthText, titleWidth and titleLines, so the number of lines that sets the height
 * comes from the same wrapping that is later drawn. Neither keeps anything between calls. A change
 * to the paddings, the bar or the title's wrapping has to reach both of them, or the content no
 * longer fits the height asked for.
 */
#include "ChapterRowDelegate.h"

#include "ChapterListModel.h"
#include "Models/Formatters.h"
#include "Shell/TextStyles.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

namespace orvane {
namespace {

constexpr int padding = 4;      // above and below the row's content
constexpr int sidePadding = 10; // at the leading and trailing edges
// The title starts this far from the content's left edge, whatever the width of the time drawn
// there.
constexpr int timeColumn = 56;
constexpr int spacing = 8;
constexpr int barGap = 4;
constexpr int barHeight = 3;

struct RowFonts {
    QFont time;
    QFont title;
    QFont length;
};

// Only the title's weight depends on current. The monospaced digits keep start times with the same
// number of digits equally wide from row to row.
RowFonts fontsFor(const QFont& base, bool current) {
    RowFonts fonts{withMonospacedDigits(styledFont(base, TextStyle::caption)),
                   styledFont(base, TextStyle::callout), styledFont(base, TextStyle::caption)};
    fonts.title.setWeight(current ? QFont::DemiBold : QFont::Normal);
    return fonts;
}

// The title laid out in at most two lines of the width, the second elided.
QStringList titleLines(const QString& title, const QFont& font, int width) {
    const QFontMetrics metrics(font);
    QTextLayout layout(title, font);
    // A title with no blank to break at (a row of "=") breaks anywhere.
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrapping);
    // QTextLayout hands out lines only between beginLayout and endLayout, so the loop leaves by
    // break and never returns early.
    layout.beginLayout();
    QStringList lines;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The second line takes all that is left of the title, not just what fits, so that the
        // elision has something to cut: a title needing five lines shows its first line and then
        // the rest with an ellipsis. A rest that fits comes back unchanged.
        if (lines.size() == 1) {
            lines << metrics.elidedText(title.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        // Trimming drops the blank at which the line was broken.
        lines << title.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // Should the layout yield no line, one empty line still gives the row the height of a one-line
    // title.
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

// What is left for the title between the time column and the length. A row 300 wide with a length
// 30 wide leaves 300 - 20 - 56 - 16 - 30 = 178. The floor of 40 keeps the wrapping width positive
// in a very narrow row.
int titleWidth(int rowWidth, const QFont& lengthFont, const QString& length) {
    return std::max(40, rowWidth - 2 * sidePadding - timeColumn - 2 * spacing -
                            QFontMetrics(lengthFont).horizontalAdvance(length));
}

QString lengthText(const QModelIndex& index) {
    return fmtDuration(index.data(ChapterListModel::endRole).toDouble() -
                       index.data(ChapterListModel::startRole).toDouble());
}

} // namespace

ChapterRowDelegate::ChapterRowDelegate(QAbstractItemView& view) : ViewportRowDelegate(view) {}

// The height grows with the title's lines: at a line spacing of 18, one line gives 4 + 18 + 4 + 3
// + 4 = 33 and two give 51.
QSize ChapterRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    // The current row's weight is used for every row, so the height never
    // changes as playback moves on; the bar's place is always kept.
    const RowFonts fonts = fontsFor(option.font, true);
    const QString length = lengthText(index);
    const int lines = static_cast<int>(titleLines(index.data().toString(), fonts.title,
                                                  titleWidth(rowWidth(), fonts.length, length))
                                           .size());
    const int height =
        padding + lines * QFontMetrics(fonts.title).lineSpacing() + barGap + barHeight + padding;
    return {rowWidth(), height};
}

void ChapterRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const bool current = index.data(ChapterListModel::currentRole).toBool();
    const RowFonts fonts = fontsFor(option.font, current);
    const QPalette& palette = option.palette;
    // The view uses one painter for its rows, so the fonts, pens and brushes set below must not
    // carry over to the next one.
    painter->save();
    paintBackground(*painter, option, current, 0.12f);

    const QRect content = option.rect.adjusted(sidePadding, padding, -sidePadding, -padding);
    const QFontMetrics titleMetrics(fonts.title);
    // The time and the length sit on the title's first baseline too, so the three line up although
    // their fonts differ.
    const int baseline = content.top() + titleMetrics.ascent();

    painter->setFont(fonts.time);
    painter->setPen(secondaryColor(palette));
    painter->drawText(QPoint(content.left(), baseline),
                      fmtTime(index.data(ChapterListModel::startRole).toDouble()));

    const QString length = lengthText(index);
    painter->setFont(fonts.length);
    // A third level of text, between the secondary and the faintest.
    QColor tertiary = secondaryColor(palette);
    // Scales the alpha the secondary colour already has: 0.6 would become 0.45.
    tertiary.setAlphaF(tertiary.alphaF() * 0.75f);
    painter->setPen(tertiary);
    const int lengthWidth = QFontMetrics(fonts.length).horizontalAdvance(length);
    painter->drawText(QPoint(content.right() - lengthWidth, baseline), length);

    painter->setFont(fonts.title);
    painter->setPen(palette.color(QPalette::Text));
    const int titleLeft = content.left() + timeColumn;
    // Wrapped to the rectangle the view gives; the lines match those counted in sizeHint as long
    // as its width equals rowWidth().
    const QStringList lines = titleLines(index.data().toString(), fonts.title,
                                         titleWidth(option.rect.width(), fonts.length, length));
    int y = baseline;
    for (const QString& line : lines) {
        painter->drawText(QPoint(titleLeft, y), line);
        y += titleMetrics.lineSpacing();
    }

    const QVariant progress = index.data(ChapterListModel::progressRole);
    // An invalid value means the row is not the current one and gets no bar.
    if (progress.isValid()) {
        // QRect::bottom() is the last pixel row inside the rectangle, hence the + 1: with a bottom
        // of 50 the bar starts at 48 and covers 48, 49 and 50.
        const QRect track(content.left(), content.bottom() - barHeight + 1, content.width(),
                          barHeight);
        QColor trackColour = palette.color(QPalette::Text);
        trackColour.setAlphaF(0.12f);
        painter->setPen(Qt::NoPen);
        painter->setBrush(trackColour);
        painter->drawRoundedRect(track, 1.5, 1.5);
        // The model's progress can pass 1 in a gap after the chapter's end; clamped, the bar stays
        // full instead of running out of its track.
        const double fraction = std::clamp(progress.toDouble(), 0.0, 1.0);
        QRect filled = track;
        filled.setWidth(static_cast<int>(track.width() * fraction));
        painter->setBrush(QColor(0xE5, 0x2D, 0x27));
        painter->drawRoundedRect(filled, 1.5, 1.5);
    }
    painter->restore();
}

} // namespace orvane
