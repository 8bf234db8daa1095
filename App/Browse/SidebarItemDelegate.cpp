/*
 * Paints and measures the sidebar's rows according to the kind the model reports: header,
 * placeholder or page. The constants are shared by paint and sizeHint, which must agree on widths
 * for wrapped text to fit its row. The view is consulted for the keyboard focus and for a widget
 * set on a row; such a widget replaces the icon, title and count, while the selection and focus
 * ring are still painted here.
 */
#include "Browse/SidebarItemDelegate.h"

#include "Browse/SidebarModel.h"
#include "Shell/Symbols.h"
#include "Shell/TextStyles.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>

namespace orvane {

namespace {

constexpr int inset = 8; // row contents from the row's edges
constexpr int iconSize = 16;
constexpr int iconGap = 7;
constexpr int rowHeight = 28;
constexpr int headerHeight = 26;
// Matches the inset that paint takes from both sides, 16 pixels in all.
constexpr int placeholderWidthInset = 2 * inset;

SidebarModel::RowKind kindOf(const QModelIndex& index) {
    // A missing role reads as 0 and so as the kind with that value.
    return static_cast<SidebarModel::RowKind>(index.data(SidebarModel::kindRole).toInt());
}

QFont captionFont(const QFont& base, QFont::Weight weight) {
    QFont font = styledFont(base, TextStyle::caption);
    font.setWeight(weight);
    return font;
}

} // namespace

// The view is also the parent and deletes the delegate, so the reference need not outlast it.
SidebarItemDelegate::SidebarItemDelegate(QAbstractItemView& view)
    : QStyledItemDelegate(&view), view_(view) {}

QString SidebarItemDelegate::countText(const QModelIndex& index) {
    const QVariant count = index.data(SidebarModel::countRole);
    // Missing, zero, negative and non-numeric values give an empty text, which paint takes as no
    // count.
    if (!count.isValid() || count.toInt() <= 0)
        return {};
    return QString::number(count.toInt());
}

void SidebarItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    // The painter is shared between rows. The cases leave the switch with break rather than
    // return, so that restore is reached and no font, pen or brush leaks into the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette& palette = option.palette;
    const QRect box = option.rect.adjusted(inset, 0, -inset, 0);
    const QString title = index.data(Qt::DisplayRole).toString();

    switch (kindOf(index)) {
    case SidebarModel::RowKind::header:
        painter->setFont(captionFont(option.font, QFont::DemiBold));
        painter->setPen(secondaryColor(palette));
        // Taking 6 pixels off the top centres the text 3 pixels lower, nearer to the rows it
        // heads.
        painter->drawText(box.adjusted(2, 6, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
        break;
    case SidebarModel::RowKind::placeholder: {
        QColor dim = palette.color(QPalette::WindowText);
        dim.setAlphaF(0.3f);
        painter->setFont(styledFont(option.font, TextStyle::caption));
        painter->setPen(dim);
        // The text gets the row's width less 18 pixels, the same as in sizeHint. A different value
        // here could wrap into more lines than the row was measured for.
        painter->drawText(box.adjusted(2, 2, 0, -2),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, title);
        break;
    }
    case SidebarModel::RowKind::page: {
        if (option.state & QStyle::State_Selected) {
            QColor highlight = palette.color(QPalette::Highlight);
            // The selection is fainter while the keyboard focus is elsewhere.
            highlight.setAlphaF(view_.hasFocus() ? 0.28f : 0.18f);
            QPainterPath path;
            path.addRoundedRect(QRectF(option.rect.adjusted(inset / 2, 1, -inset / 2, -1)), 6, 6);
            painter->fillPath(path, highlight);
        }
        if ((option.state & QStyle::State_HasFocus) && view_.hasFocus()) {
            // The keyboard's place in the list, in both schemes.
            painter->setPen(QPen(palette.color(QPalette::Highlight), 2));
            painter->setBrush(Qt::NoBrush);
            // One pixel further in than the highlight, because half of the 2 pixel pen falls
            // outside the path; the outer edges then coincide.
            painter->drawRoundedRect(QRectF(option.rect.adjusted(inset / 2, 1, -inset / 2, -1))
                                         .adjusted(1, 1, -1, -1),
                                     6, 6);
        }
        if (view_.indexWidget(index))
            break; // the row's widget draws the rest
        const QString symbol = index.data(SidebarModel::symbolRole).toString();
        // In a row of 28 pixels at y = 0 the centre is rounded down to 13, so the icon starts at
        // 13 - 8 + 1 = 6 and leaves 6 pixels above and below.
        const QRect icon(box.left(), box.center().y() - iconSize / 2 + 1, iconSize, iconSize);
        symbolIcon(symbol).paint(painter, icon);
        const QString count = countText(index);
        QRect text = box.adjusted(iconSize + iconGap, 0, 0, 0);
        if (!count.isEmpty()) {
            const QFont font = withMonospacedDigits(styledFont(option.font, TextStyle::caption));
            const int width = QFontMetrics(font).horizontalAdvance(count);
            painter->setFont(font);
            painter->setPen(secondaryColor(palette));
            painter->drawText(box, Qt::AlignRight | Qt::AlignVCenter, count);
            // Leaves 4 pixels before the count. In a row 200 wide, box ends at 191; a count of 20
            // pixels starts at 172 and the title ends at 167.
            text.setRight(box.right() - width - 4);
        }
        // The count may have left its own font set; the title must be drawn in the font its
        // elision is measured with.
        painter->setFont(option.font);
        painter->setPen(palette.color(QPalette::WindowText));
        painter->drawText(
            text, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(option.font).elidedText(title, Qt::ElideRight, text.width()));
        break;
    }
    }
    painter->restore();
}

QSize SidebarItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    // The option may carry no width yet; the viewport's width then stands in, as wrapping needs
    // one.
    const int width = option.rect.width() > 0 ? option.rect.width() : view_.viewport()->width();
    switch (kindOf(index)) {
    case SidebarModel::RowKind::header:
        return {width, headerHeight};
    case SidebarModel::RowKind::placeholder: {
        const QFontMetrics metrics(styledFont(option.font, TextStyle::caption));
        // The 1000 is just room to wrap in. The floor of 40 keeps the width positive in a very
        // narrow sidebar.
        const QRect bounds =
            metrics.boundingRect(QRect(0, 0, std::max(40, width - placeholderWidthInset - 2), 1000),
                                 Qt::TextWordWrap, index.data(Qt::DisplayRole).toString());
        // Of the 8 extra pixels paint takes 4 as margins, which leaves 4 to spare for the text.
        return {width, bounds.height() + 8};
    }
    case SidebarModel::RowKind::page:
        // A widget taller than 28 pixels makes its row grow; a lower one does not shrink it.
        if (const QWidget* widget = view_.indexWidget(index))
            return {width, std::max(rowHeight, widget->sizeHint().height())};
        return {width, rowHeight};
    }
    // Reached for a kind value outside the cases above; paint draws nothing for such a row.
    return {width, rowHeight};
}

} // namespace orvane
