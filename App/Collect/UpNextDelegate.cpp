/*
 * Draws the rows of the Up Next list and answers their tooltips. Painting goes through the keyed
 * moves when they are set, which hand back an option with the row's placement, and otherwise
 * straight to paintRow. There the style lays down the background first, then come the focus ring,
 * the thumbnail, the text and the remove button. The height from sizeHint and the text block in
 * paintRow add up the same fonts and 3-pixel gaps, so a change to one has to be made in the other.
 */
#include "Collect/UpNextDelegate.h"

#include "Browse/Thumbnail.h"
#include "Browse/ThumbnailImages.h"
#include "Collect/UpNextModel.h"
#include "Shell/MotionRows.h"
#include "Shell/Symbols.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

namespace orvane {

namespace {

// Both sizeHint and paintRow take the title font from here, so a row is measured with the font it
// is drawn in.
QFont titleFont(const QFont& base) {
    QFont font = styledFont(base, TextStyle::callout);
    font.setWeight(QFont::Medium);
    return font;
}

// Up to two lines of text in width, the second elided.
QStringList twoLines(const QString& text, const QFont& font, double width) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before textLength is read, since it decides where the line
        // breaks.
        line.setLineWidth(width);
        const QString part = text.mid(line.textStart(), line.textLength());
        if (lines.size() == 1) {
            const QFontMetricsF metrics(font);
            // Takes everything from the second line's start to the end of the text, not just what
            // fitted on that line. Otherwise elidedText would see a string that already fits and a
            // longer title would end without an ellipsis.
            lines.append(metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
        } else {
            lines.append(part.trimmed());
        }
    }
    layout.endLayout();
    return lines;
}

} // namespace

UpNextDelegate::UpNextDelegate(const ViewEnvironment& env, bool compact, QObject* parent)
    : QStyledItemDelegate(parent), env_(env), compact_(compact) {}

// Works from the row's full rectangle, not the padded one, so every caller must pass option.rect.
// For a row at 0,0 of 300 by 60, right() is 299 and the centre is at y 29, which puts the square's
// corner at 271,18.
QRect UpNextDelegate::removeButtonRect(const QRect& row) {
    return QRect(row.right() - 6 - removeButtonSize, row.center().y() - removeButtonSize / 2,
                 removeButtonSize, removeButtonSize);
}

QSize UpNextDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Integer division: 54 for the compact width of 96, and 78 for the full width of 140. With the
    // padding a row is therefore at least 60 or 84 high.
    const int thumbHeight = thumbnailWidth(compact_) * 9 / 16;
    const QFontMetrics title(titleFont(option.font));
    const QFontMetrics caption(styledFont(option.font, TextStyle::caption));
    // Room for two title lines is kept even when the title needs one, so the height depends on the
    // font and layout and not on the video.
    int text = title.height() * 2 + 3 + caption.height();
    if (!compact_)
        text += 3 + caption.height();
    return {thumbnailWidth(compact_) + 2 * spacing + removeButtonSize + 120,
            std::max(thumbHeight, text) + 2 * verticalPadding};
}

void UpNextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    if (!moves_) {
        paintRow(painter, option, index);
        return;
    }
    // The callback refers to this call's own arguments, so it is valid only until paint returns.
    moves_->paintRow(*painter, option, index,
                     [&](const QStyleOptionViewItem& placed) { paintRow(painter, placed, index); });
}

void UpNextDelegate::paintRow(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    // Without text and icon the style draws just the row's background and selection; the contents
    // are painted below.
    base.text.clear();
    base.icon = {};
    // The row draws a ring of its own: the style's focus frame is faint in
    // one scheme or the other.
    base.state &= ~QStyle::State_HasFocus;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, widget);
    // Read from option, because the flag has just been cleared in base. The widget must hold the
    // focus itself, so a current row in an unfocused list gets no ring.
    const bool focused =
        (option.state & QStyle::State_HasFocus) && widget && widget->hasFocus();
    if (focused)
        paintFocusRing(*painter, option);

    // The index has to come straight from an UpNextModel: through a proxy model the cast gives
    // null. Then, as for a row without an entry, only the background and the ring are drawn.
    const auto* model = qobject_cast<const UpNextModel*>(index.model());
    const auto entry = model ? model->entry(index.row()) : std::nullopt;
    if (!entry)
        return;

    painter->save();
    const QPalette& palette = option.palette;
    const QRect row = option.rect.adjusted(6, verticalPadding, -6, -verticalPadding);
    const int width = thumbnailWidth(compact_);
    // Centred on the row by half its 16:9 height: 96 wide is 54 high and starts 27 above the
    // centre.
    const QRectF thumb(row.left(), row.center().y() - width * 9 / 32.0, width, width * 9 / 16.0);
    const ThumbnailMarks marks =
        ThumbnailMarks::of(*entry, env_.model, env_.downloads, env_.library);
    const QImage image = marks.image ? ThumbnailImages::shared().image(*marks.image) : QImage();
    Thumbnail::paint(*painter, thumb, image, marks, palette);

    const bool selected = option.state & QStyle::State_Selected;
    const bool first = index.data(UpNextModel::FirstRole).toBool();
    const double left = thumb.right() + spacing;
    // The button's room is left free even while it is hidden, so the title doesn't wrap anew when
    // the pointer arrives. In a compact row 300 wide starting at 0, text runs from 112 to 267, 155
    // in all. The minimum of 10 keeps the width positive in a very narrow row.
    const double right = removeButtonRect(option.rect).left() - 4;
    const double textWidth = std::max(right - left, 10.0);
    const QFont title = titleFont(option.font);
    const QFont caption = styledFont(option.font, TextStyle::caption);
    const QFontMetricsF titleMetrics(title);
    const QFontMetricsF captionMetrics(caption);
    const QStringList titleLines = twoLines(entry->meta.title, title, textWidth);
    // Counts the lines the title really has, unlike sizeHint, so a one-line title is still centred
    // as a block beside the thumbnail.
    double height = titleLines.size() * titleMetrics.height() + 3 + captionMetrics.height();
    if (!compact_)
        height += 3 + captionMetrics.height();
    double y = row.center().y() - height / 2;

    const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    painter->setFont(title);
    painter->setPen(text);
    for (const QString& line : titleLines) {
        painter->drawText(QRectF(left, y, textWidth, titleMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, line);
        y += titleMetrics.height();
    }
    y += 3;
    painter->setFont(caption);
    QColor detailColor = first ? palette.color(QPalette::Highlight) : secondaryColor(palette);
    // Selection comes last and overrides the first row's accent, which would vanish against a
    // background of the same highlight colour.
    if (selected)
        detailColor = palette.color(QPalette::HighlightedText);
    painter->setPen(detailColor);
    painter->drawText(QRectF(left, y, textWidth, captionMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      captionMetrics.elidedText(index.data(UpNextModel::DetailRole).toString(),
                                                Qt::ElideRight, textWidth));
    if (!compact_) {
        y += captionMetrics.height() + 3;
        QColor tertiary = text;
        tertiary.setAlphaF(selected ? 0.8 : 0.45);
        painter->setPen(tertiary);
        painter->drawText(
            QRectF(left, y, textWidth, captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            captionMetrics.elidedText(entry->meta.channel, Qt::ElideRight, textWidth));
    }

    // Under the pointer, and on the focused row for whoever uses the keys.
    if (index.row() == hoveredRow_ || focused) {
        // The same rectangle as in helpEvent, so the tooltip belongs to the spot where the cross
        // is drawn. The 4-pixel inset leaves a 14-pixel icon in the 22-pixel square.
        const QRect button = removeButtonRect(option.rect);
        const QIcon icon = symbolIcon(QStringLiteral("xmark"));
        icon.paint(painter, button.adjusted(4, 4, -4, -4), Qt::AlignCenter,
                   selected ? QIcon::Selected : QIcon::Normal);
    }
    painter->restore();
}

void UpNextDelegate::paintFocusRing(QPainter& painter, const QStyleOptionViewItem& option) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // On a selected row, filled with the highlight, the ring takes the
    // highlight's text colour a little inside it.
    const bool selected = option.state & QStyle::State_Selected;
    painter.setPen(QPen(option.palette.color(selected ? QPalette::HighlightedText
                                                      : QPalette::Highlight),
                        focusRingWidth));
    painter.setBrush(Qt::NoBrush);
    // The pen straddles its path, so half its width is taken off to keep the stroke inside the
    // row. That gives an inset of 1, or 3 when selected, with one more pixel at the left and
    // right.
    const double inset = focusRingWidth / 2.0 + (selected ? 2 : 0);
    painter.drawRoundedRect(QRectF(option.rect).adjusted(inset + 1, inset, -inset - 1, -inset), 6,
                            6);
    painter.restore();
}

// Handles only the remove button's square, returning true so that no other tip is shown; the rest
// of the row keeps the base class's tooltip.
bool UpNextDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                               const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event && index.isValid() && removeButtonRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), QStringLiteral("Remove from Up Next"), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace orvane
