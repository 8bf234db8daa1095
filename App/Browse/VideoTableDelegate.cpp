/*
 * Paints one table cell at a time in layers: the style's own background and selection first, then
 * this cell's share of the focus ring, then the content for the index's column. The content comes
 * from the model's roles as finished values, so texts and fractions are only placed here, not
 * worked out. The title column also reads the model's entry directly to find its thumbnail.
 * Offsets are fixed pixels measured from the cell's left edge and vertical centre, so icon sizes
 * and the text insets beside them have to change together.
 */
#include "Browse/VideoTableDelegate.h"

#include "Browse/ThumbnailImages.h"
#include "Browse/VideoListModel.h"
#include "Models/VideoKey.h"
#include "Shell/TextStyles.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace orvane {

namespace {

using VideoTableCells::Tone;

// The return after the switch catches a number outside the enum, which can arrive because the text
// cells cast their tone from an int.
QColor toneColor(Tone tone, const QPalette& palette) {
    switch (tone) {
    case Tone::primary:
        return palette.color(QPalette::Text);
    case Tone::secondary:
        return secondaryColor(palette);
    case Tone::tertiary: {
        QColor color = palette.color(QPalette::Text);
        color.setAlphaF(0.3);
        return color;
    }
    case Tone::orange:
        return QColor(0xff, 0x95, 0x00);
    case Tone::green:
        return QColor(0x28, 0xa7, 0x45);
    }
    return palette.color(QPalette::Text);
}

// The progress and offline cells' percentages, with tabular digits so a
// column of them lines up.
QFont captionFont(const QFont& base) {
    return withMonospacedDigits(styledFont(base, TextStyle::caption));
}

void paintBar(QPainter& painter, const QRectF& box, double fraction, const QColor& fill,
              const QPalette& palette) {
    const QRectF track(box.left(), box.center().y() - 2, 34, 4);
    QColor back = palette.color(QPalette::Text);
    back.setAlphaF(0.12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(back);
    painter.drawRoundedRect(track, 2, 2);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * fraction, 4), 2, 2);
}

void paintSpeaker(QPainter& painter, const QRectF& box) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xff, 0x3b, 0x30));
    QPainterPath body;
    const double x = box.left(), y = box.center().y();
    body.moveTo(x, y - 2.5);
    body.lineTo(x + 3, y - 2.5);
    body.lineTo(x + 6.5, y - 5.5);
    body.lineTo(x + 6.5, y + 5.5);
    body.lineTo(x + 3, y + 2.5);
    body.lineTo(x, y + 2.5);
    body.closeSubpath();
    painter.drawPath(body);
    painter.setPen(QPen(QColor(0xff, 0x3b, 0x30), 1.3));
    painter.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so both
    // waves run from 60 degrees below the horizontal to 60 above and open away from the speaker's
    // body.
    painter.drawArc(QRectF(x + 4, y - 4, 7, 8), -60 * 16, 120 * 16);
    painter.drawArc(QRectF(x + 4, y - 6.5, 10, 13), -60 * 16, 120 * 16);
}

} // namespace

void VideoTableDelegate::paintFocusRing(QPainter& painter, const QRect& cell, bool first,
                                        bool last, const QPalette& palette, bool selected) {
    // The row's outline in the highlight colour, one cell's part at a time;
    // on a selected row, filled with the highlight, in its text colour a
    // little inside.
    painter.save();
    painter.setPen(
        QPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Highlight), 2));
    // The pen is 2 wide and centred on its line, so an inset of 1 keeps the whole stroke inside
    // the cell. On a selected row an inset of 3 leaves 2 pixels of highlight visible outside the
    // ring.
    const int in = selected ? 3 : 1;
    // Only the row's outer ends are inset sideways. Cells in between draw their lines edge to
    // edge, so the pieces join into one ring without gaps at the column borders.
    const QRectF inner = QRectF(cell).adjusted(first ? in : 0, in, last ? -in : 0, -in);
    painter.drawLine(inner.topLeft(), inner.topRight());
    painter.drawLine(inner.bottomLeft(), inner.bottomRight());
    if (first)
        painter.drawLine(inner.topLeft(), inner.bottomLeft());
    if (last)
        painter.drawLine(inner.topRight(), inner.bottomRight());
    painter.restore();
}

void VideoTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // The row's background and selection as the style draws them, no text.
    QStyleOptionViewItem base = option;
    // This fills text and icon from the model, so they are cleared after it; cleared earlier, they
    // would come back and the style would draw them underneath the delegate's own content.
    initStyleOption(&base, index);
    base.text.clear();
    base.icon = {};
    // The focus is drawn around the whole row below, not around one cell.
    base.state &= ~QStyle::State_HasFocus;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, widget);
    // Rows are compared, not indexes, so every cell of the current row draws its part whichever
    // column is current. The ring goes away when the view loses the keyboard focus.
    if (const auto* view = qobject_cast<const QAbstractItemView*>(widget);
        view && view->hasFocus() && view->currentIndex().row() == index.row())
        paintFocusRing(*painter, option.rect, index.column() == 0,
                       index.column() == index.model()->columnCount(index.parent()) - 1,
                       option.palette, option.state & QStyle::State_Selected);

    // The painter is shared with the cells drawn after this one, so the pen, brush, font and
    // antialiasing set below have to be undone by the matching restore at the end. A new case must
    // break out of the switch, not return.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette& palette = option.palette;
    const QRectF cell = QRectF(option.rect).adjusted(6, 0, -6, 0);
    const QFont font = option.font;
    switch (index.column()) {
    case VideoListModel::title: {
        // 64 by 36 is a 16:9 frame, and 18 is half its height, which centres it in the row.
        const QRectF thumb(cell.left(), cell.center().y() - 18, 64, 36);
        QPainterPath rounded;
        rounded.addRoundedRect(thumb, 4, 4);
        // A second save of its own, so the rounded clip ends with the thumbnail; otherwise the
        // title and channel would be clipped to it as well.
        painter->save();
        painter->setClipPath(rounded);
        // Stays visible as the placeholder when the entry has no thumbnail address or its image is
        // null.
        painter->fillRect(thumb, quaternaryColor(palette));
        // The cast gives null for an index of some other model, such as a proxy, and the
        // placeholder is then all that is drawn. The lookup relies on row numbers matching
        // positions in entries().
        const auto* model = qobject_cast<const VideoListModel*>(index.model());
        if (model) {
            const LibraryEntry& entry = model->entries()[static_cast<std::size_t>(index.row())];
            if (const auto url = VideoKey::thumbURL(entry.meta.id, entry.meta.thumbnail)) {
                const QImage image = ThumbnailImages::shared().image(*url);
                if (!image.isNull())
                    painter->drawImage(thumb, image);
            }
        }
        painter->restore();
        const bool playing = index.data(VideoListModel::PlayingRole).toBool();
        const double textLeft = thumb.right() + 10;
        // Reserves the speaker's 16 pixels plus a gap of 8, so a long title is cut short before it
        // reaches the icon.
        const double textRight = cell.right() - (playing ? 24 : 0);
        QFont titleFont = font;
        titleFont.setWeight(QFont::Medium);
        const QFontMetricsF titleMetrics(titleFont);
        const QFont channelFont = styledFont(font, TextStyle::caption);
        const QFontMetricsF channelMetrics(channelFont);
        // Both lines and the 1 pixel between them are centred as one block: with heights of 16 and
        // 13 the total is 30, and the title starts 15 above the centre.
        const double total = titleMetrics.height() + 1 + channelMetrics.height();
        const double top = cell.center().y() - total / 2;
        painter->setFont(titleFont);
        painter->setPen(palette.color(QPalette::Text));
        painter->drawText(
            QRectF(textLeft, top, textRight - textLeft, titleMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            titleMetrics.elidedText(index.data().toString(), Qt::ElideRight, textRight - textLeft));
        painter->setFont(channelFont);
        painter->setPen(secondaryColor(palette));
        painter->drawText(
            QRectF(textLeft, top + titleMetrics.height() + 1, textRight - textLeft,
                   channelMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            channelMetrics.elidedText(index.data(VideoListModel::ChannelRole).toString(),
                                      Qt::ElideRight, textRight - textLeft));
        if (playing)
            paintSpeaker(*painter, QRectF(cell.right() - 16, cell.top(), 16, cell.height()));
        break;
    }
    case VideoListModel::progress: {
        // If the role holds no such value, this yields a default cell of kind none with an empty
        // text, so nothing is drawn.
        const auto progress =
            index.data(VideoListModel::ProgressRole).value<VideoTableCells::ProgressCell>();
        const QFont caption = captionFont(font);
        painter->setFont(caption);
        if (progress.kind == VideoTableCells::ProgressCell::Kind::bar) {
            paintBar(*painter, cell, progress.fraction, QColor(0xff, 0x3b, 0x30), palette);
            painter->setPen(secondaryColor(palette));
            // The inset of 40 is the 34 pixel track plus a gap of 6.
            painter->drawText(cell.adjusted(40, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                              progress.text);
        } else if (progress.kind == VideoTableCells::ProgressCell::Kind::watched) {
            painter->setPen(QPen(secondaryColor(palette), 1.5, Qt::SolidLine, Qt::RoundCap));
            // The tick's two strokes share the point (-1, 3) and reach from 1 to 10 pixels into
            // the cell, which the text inset of 14 clears.
            const QPointF c(cell.left() + 5, cell.center().y());
            painter->drawLine(c + QPointF(-4, 0), c + QPointF(-1, 3));
            painter->drawLine(c + QPointF(-1, 3), c + QPointF(5, -4));
            painter->drawText(cell.adjusted(14, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                              progress.text);
        } else {
            painter->setPen(toneColor(Tone::tertiary, palette));
            painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, progress.text);
        }
        break;
    }
    case VideoListModel::offline: {
        const auto offline =
            index.data(VideoListModel::OfflineRole).value<VideoTableCells::OfflineCell>();
        const QFont caption = captionFont(font);
        painter->setFont(caption);
        const QColor colour = toneColor(offline.tone, palette);
        if (offline.kind == VideoTableCells::OfflineCell::Kind::running) {
            paintBar(*painter, cell, offline.fraction, palette.color(QPalette::Highlight), palette);
            painter->setPen(colour);
            painter->drawText(cell.adjusted(40, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                              offline.text);
        } else if (offline.kind == VideoTableCells::OfflineCell::Kind::downloaded) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(colour);
            // The disc is 11 wide, so the text inset of 15 leaves a gap of 4. The three strokes
            // inside meet at the bottom point and form a downward arrow.
            const QRectF disc(cell.left(), cell.center().y() - 5.5, 11, 11);
            painter->drawEllipse(disc);
            painter->setPen(QPen(Qt::white, 1.3, Qt::SolidLine, Qt::RoundCap));
            const QPointF c = disc.center();
            painter->drawLine(c + QPointF(0, -3), c + QPointF(0, 3));
            painter->drawLine(c + QPointF(-2.5, 0.5), c + QPointF(0, 3));
            painter->drawLine(c + QPointF(2.5, 0.5), c + QPointF(0, 3));
            painter->setPen(colour);
            painter->drawText(cell.adjusted(15, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                              offline.text);
        } else {
            // Waiting, failed and none have no icon and differ here only in the text and tone they
            // carry.
            painter->setPen(colour);
            painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, offline.text);
        }
        break;
    }
    default: {
        const QFont textFont =
            index.column() == VideoListModel::length ? withMonospacedDigits(font) : font;
        painter->setFont(textFont);
        // The tone travels as the enum's integer value, so reordering Tone is harmless only while
        // model and delegate are built from the same enum. A cell without one is drawn in the
        // primary colour.
        const QVariant tone = index.data(VideoListModel::ToneRole);
        painter->setPen(
            toneColor(tone.isValid() ? static_cast<Tone>(tone.toInt()) : Tone::primary, palette));
        const QString text = index.data().toString();
        // The narrow fixed columns need their width for "1:02:05".
        const QRectF textCell = QRectF(option.rect).adjusted(4, 0, -2, 0);
        painter->drawText(
            textCell, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(textFont).elidedText(text, Qt::ElideRight, textCell.width()));
        break;
    }
    }
    painter->restore();
}

// Keeps the width the base class works out but fixes the height at 42 whatever the font, which
// leaves 3 pixels above and below the 36 pixel thumbnail.
QSize VideoTableDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(42);
    return size;
}

} // namespace orvane
