/*
 * Wraps a source icon and recolours its shape each time it is drawn, so a new application palette
 * takes effect at the next drawing. paint() works out the size in device pixels, gets the tinted
 * shape from pixmap() and centres it; questions about sizes, name and nullness go to the source.
 */
#include "Shell/SymbolIconEngine.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <cmath>

namespace orvane {

SymbolIconEngine::SymbolIconEngine(QIcon source) : source_(std::move(source)) {}

// Normal and Active share one colour, and the palette's Inactive group is not consulted.
QColor SymbolIconEngine::colour(const QPalette& palette, QIcon::Mode mode) {
    switch (mode) {
    case QIcon::Disabled:
        return palette.color(QPalette::Disabled, QPalette::WindowText);
    case QIcon::Selected:
        return palette.color(QPalette::Active, QPalette::HighlightedText);
    case QIcon::Normal:
    case QIcon::Active:
        break;
    }
    return palette.color(QPalette::Active, QPalette::WindowText);
}

QPixmap SymbolIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    // The shape alone: the theme's own dimming of a disabled icon would
    // wash out the colour chosen for it.
    QPixmap shape = source_.pixmap(size, QIcon::Normal, state);
    // A null pixmap cannot be painted on; paint() draws nothing when it gets one.
    if (shape.isNull())
        return shape;
    QPainter painter(&shape);
    // SourceIn keeps the shape's alpha and replaces its colour: an edge pixel at half opacity
    // stays at half under an opaque colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(QPoint(0, 0), shape.size()), colour(QGuiApplication::palette(), mode));
    return shape;
}

void SymbolIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                             QIcon::State state) {
    // Rounding up keeps a fractional pixel: 18 units at ratio 1.25 are 22.5, so 23 are requested.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QSize pixels(static_cast<int>(std::ceil(rect.width() * ratio)),
                       static_cast<int>(std::ceil(rect.height() * ratio)));
    QPixmap drawn = pixmap(pixels, mode, state);
    if (drawn.isNull())
        return;
    // Must precede the measuring below: 24 pixels at ratio 1.5 then count as 16 units, leaving a
    // margin of 4 on each side in a rect 24 wide.
    drawn.setDevicePixelRatio(ratio);
    // Centred in rect at its own size, as a theme icon is drawn.
    const QSizeF logical = drawn.deviceIndependentSize();
    const QPointF at(rect.x() + (rect.width() - logical.width()) / 2,
                     rect.y() + (rect.height() - logical.height()) / 2);
    painter->drawPixmap(at, drawn);
}

QSize SymbolIconEngine::actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return source_.actualSize(size, mode, state);
}

QList<QSize> SymbolIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state) {
    return source_.availableSizes(mode, state);
}

// Lets QIcon::name() still report the theme name of the wrapped icon.
QString SymbolIconEngine::iconName() {
    return source_.name();
}

bool SymbolIconEngine::isNull() {
    return source_.isNull();
}

QString SymbolIconEngine::key() const {
    return QStringLiteral("orvane.symbol");
}

// The caller owns the new engine.
QIconEngine* SymbolIconEngine::clone() const {
    return new SymbolIconEngine(source_);
}

} // namespace orvane
