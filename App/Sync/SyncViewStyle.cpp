#include "Sync/SyncViewStyle.h"

#include "Shell/Symbols.h"

#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <algorithm>

namespace orvane::SyncViewStyle {

void applyFont(QWidget& widget, Font font) {
    QFont shaped = widget.font();
    switch (font) {
    case Font::largeTitle:
        shaped.setPixelSize(26);
        shaped.setWeight(QFont::Bold);
        break;
    case Font::title3:
        shaped.setPixelSize(15);
        shaped.setWeight(QFont::DemiBold);
        break;
    case Font::subheadline:
        shaped.setPixelSize(11);
        shaped.setWeight(QFont::DemiBold);
        break;
    case Font::caption2:
        shaped.setPixelSize(9);
        shaped.setWeight(QFont::Normal);
        break;
    }
    widget.setFont(shaped);
}

QColor orange() {
    return QColor(0xf0, 0x8a, 0x24);
}

QColor green() {
    return QColor(0x2e, 0xa0, 0x43);
}

QColor accent(const QWidget& widget) {
    return widget.palette().color(QPalette::Highlight);
}

QLabel* plainLabel(const QString& text, TextStyle style, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    applyTextStyle(*label, style);
    return label;
}

void setColor(QLabel& label, const QColor& color) {
    applyTextColor(label, color);
}

void setTintedSymbol(QLabel& label, const QString& symbol, int pixelSize, const QColor& color) {
    const qreal ratio = label.devicePixelRatioF();
    QPixmap pixmap = symbolIcon(symbol).pixmap(QSize(pixelSize, pixelSize), ratio);
    if (!pixmap.isNull()) {
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), color);
    }
    label.setPixmap(pixmap);
    label.setProperty(symbolProperty, symbol);
}

} // namespace orvane::SyncViewStyle

namespace orvane::SyncViewStyle {

int percent(double fraction) {
    if (!(fraction > 0))
        return 0;
    return static_cast<int>(std::min(fraction, 1.0) * 100);
}

QLabel* boxTitle(const QString& text, QWidget* parent) {
    return plainLabel(text, TextStyle::headline, parent);
}

} // namespace orvane::SyncViewStyle
