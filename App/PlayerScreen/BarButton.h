// The control bar's buttons and menus: borderless tool buttons with a
// tinted symbol; menus that pop up on press with a plain tooltip; the
// "✓ " mark the player's menus put before the current choice.
#pragma once

#include <QString>

class QAction;
class QColor;
class QMenu;
class QToolButton;
class QWidget;

namespace orvane {

inline constexpr int barIconSize = 16;

// A borderless button named objectName (checkable for a toggle).
QToolButton* makeBarButton(const QString& objectName, QWidget* parent, bool checkable = false);
// A borderless button that pops its menu up on press, with a plain tooltip.
QToolButton* makeBarMenuButton(const QString& objectName, const QString& toolTip, QWidget* parent);
// A menu button's label in color (its style sheet keeps the colour it was
// given, so a new palette is passed on here).
void repolishMenuButton(QToolButton& button, const QColor& color);
// "✓ " and title when current, else title.
QString markedTitle(const QString& title, bool current);
// Empties a menu that is about to be filled again. What it held goes
// later, so a rebuild started by one of its own items is safe.
void resetMenu(QMenu& menu);
// A short pulse of the button's symbol: a bound value changed.
void bounce(QToolButton& button);

} // namespace orvane
