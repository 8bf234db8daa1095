// The few text styles the settings window uses (headline, callout, caption,
// secondary, monospaced), as fonts and palette colours on plain labels.
#pragma once

class QWidget;

namespace orvane::SettingsStyle {

void headline(QWidget* widget);
void callout(QWidget* widget);
void caption(QWidget* widget);
void monospacedCaption(QWidget* widget);
// Dimmed text, as for explanations and results.
void secondary(QWidget* widget);

} // namespace orvane::SettingsStyle
