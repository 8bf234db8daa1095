/*
 * Sets the fonts, text colours and tinted symbols of the sync views and keeps palette colours in
 * step with the palette. A colour handed in is first matched by paletteColourOf. For a symbol, the
 * match and the size are stored as properties on the label, and a PaletteFollower calls
 * redrawSymbol, which reads them back and draws again. A fixed colour leaves no match stored, so
 * redrawing passes it by.
 */
#include "Sync/SyncViewStyle.h"

#include "Shell/PaletteFollower.h"
#include "Shell/Symbols.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <algorithm>

namespace orvane::SyncViewStyle {

// Starts from the widget's present font, so family and slant stay and only size and weight change.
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

namespace {

// Which of the palette's colours a colour handed in is, if any: the views
// pass colours they took from the palette where they were made. It is
// matched against the palette the widget inherits, never its own: once a
// colour was set on it, its own "secondary" is derived from that colour and
// can equal it, which would turn a warning back to plain grey on a refresh.
enum class PaletteColour { none, secondary, accent };

PaletteColour paletteColourOf(const QColor& color, const QWidget& widget) {
    // A window does not take its palette from its parent widget by default, so the application's
    // palette for that kind of widget is used instead.
    const QWidget* parent = widget.isWindow() ? nullptr : widget.parentWidget();
    const QPalette inherited = parent ? parent->palette() : QApplication::palette(&widget);
    // Tested first, so a colour equal to both counts as secondary.
    if (color == secondaryColor(inherited))
        return PaletteColour::secondary;
    if (color == inherited.color(QPalette::Highlight))
        return PaletteColour::accent;
    return PaletteColour::none;
}

// Anything but secondary gives the accent, so none must not be passed; setTintedSymbol does not
// store it, and redrawSymbol stops when nothing is stored.
QColor colourIn(PaletteColour colour, const QPalette& palette) {
    return colour == PaletteColour::secondary ? secondaryColor(palette)
                                              : palette.color(QPalette::Highlight);
}

// A symbol's state lives on the label itself, so it goes when the label goes and redrawSymbol
// needs nothing but the widget.
constexpr const char* tintProperty = "orvaneSyncTint";
constexpr const char* tintSizeProperty = "orvaneSyncTintSize";

void drawSymbol(QLabel& label, const QString& symbol, int pixelSize, const QColor& color) {
    const qreal ratio = label.devicePixelRatioF();
    // The size is in logical pixels: 16 at a ratio of 2 asks for a pixmap 32 pixels wide, which
    // keeps the symbol sharp.
    QPixmap pixmap = symbolIcon(symbol).pixmap(QSize(pixelSize, pixelSize), ratio);
    if (!pixmap.isNull()) {
        QPainter painter(&pixmap);
        // SourceIn keeps the symbol's transparency and replaces its colours, so the fill shows
        // only where the symbol was drawn.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), color);
    }
    label.setPixmap(pixmap);
    label.setProperty(symbolProperty, symbol);
}

// The symbol again in the palette's colour of now.
void redrawSymbol(QWidget& widget) {
    // The cast holds because setTintedSymbol, which takes a QLabel, is what registers this
    // function.
    auto& label = static_cast<QLabel&>(widget);
    const QVariant tint = label.property(tintProperty);
    if (!tint.isValid())
        return;
    drawSymbol(label, label.property(symbolProperty).toString(),
               label.property(tintSizeProperty).toInt(),
               colourIn(static_cast<PaletteColour>(tint.toInt()), label.palette()));
}

} // namespace

void setColor(QLabel& label, const QColor& color) {
    if (paletteColourOf(color, label) == PaletteColour::secondary)
        applyTextLevel(label, TextLevel::secondary);
    else
        applyTextColor(label, color);
}

void setTintedSymbol(QLabel& label, const QString& symbol, int pixelSize, const QColor& color) {
    drawSymbol(label, symbol, pixelSize, color);
    const PaletteColour colour = paletteColourOf(color, label);
    // Read before the property is overwritten below: a label that already carries a tint has its
    // follower, and a second one would draw the symbol twice per change.
    const bool following = label.property(tintProperty).isValid();
    // An invalid QVariant removes the property, so a change from accent to orange stops the
    // redrawing.
    label.setProperty(tintProperty, colour == PaletteColour::none
                                        ? QVariant()
                                        : QVariant(static_cast<int>(colour)));
    label.setProperty(tintSizeProperty, pixelSize);
    if (colour != PaletteColour::none && !following)
        new PaletteFollower(label, {QEvent::ApplicationPaletteChange, QEvent::PaletteChange},
                            redrawSymbol);
}

} // namespace orvane::SyncViewStyle

namespace orvane::SyncViewStyle {

int percent(double fraction) {
    // Written as a negation so that NaN also gives 0; converting it to int would be undefined.
    // Above 1 the result is held at 100, and 0.999 still gives 99.
    if (!(fraction > 0))
        return 0;
    return static_cast<int>(std::min(fraction, 1.0) * 100);
}

QLabel* boxTitle(const QString& text, QWidget* parent) {
    return plainLabel(text, TextStyle::headline, parent);
}

} // namespace orvane::SyncViewStyle
