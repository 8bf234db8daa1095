/*
 * Gives plain widgets their text styles by changing the font each already has, or its colour level
 * for dimmed text.
 */
#include "SettingsStyle.h"

#include "Shell/TextStyles.h"

#include <QFont>
#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

namespace orvane::SettingsStyle {
namespace {

void scale(QWidget* widget, double factor, bool bold = false) {
    QFont font = widget->font();
    // The size is relative to the widget's present font, so styling it twice compounds: 0.85 and
    // again 0.85 leaves about 0.72.
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    widget->setFont(font);
}

} // namespace

void headline(QWidget* widget) {
    scale(widget, 1.0, true);
}

void callout(QWidget* widget) {
    scale(widget, 0.95);
}

void caption(QWidget* widget) {
    scale(widget, 0.85);
}

void monospacedCaption(QWidget* widget) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(widget->font().pointSizeF() * 0.85);
    widget->setFont(font);
}

void secondary(QWidget* widget) {
    applyTextLevel(*widget, TextLevel::secondary);
}

} // namespace orvane::SettingsStyle
