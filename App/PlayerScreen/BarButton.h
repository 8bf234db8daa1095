// The control bar's buttons and menus: borderless tool buttons with a
// tinted symbol that can change with the replace transition and bounce;
// menus that pop up on press with a plain tooltip; the "✓ " mark the
// player's menus put before the current choice.
#pragma once

#include "Shell/Motion.h"

#include <QIcon>
#include <QString>
#include <QToolButton>

class QAction;
class QColor;
class QMenu;
class QVariantAnimation;
class QWidget;

namespace orvane {

inline constexpr int barIconSize = 16;

class MotionValue;

// Both motions are drawn at paint time around the button's own bezel, so
// the button keeps its size and the bar its layout while they play.
class BarButton : public QToolButton {
    Q_OBJECT
public:
    // A symbol that follows a model state swaps on this spring.
    static MotionAnimation symbolSpring(bool reduceMotion);

    explicit BarButton(QWidget* parent = nullptr);

    // Shows symbol in color (the button's text colour when invalid). A new
    // symbol replaces the old one: the old shrinks and fades as the new one
    // grows in, or the two cross-fade under Reduce Motion. A change back
    // while it plays turns it round from where it is; the same symbol only
    // takes the new colour. The symbol property is the new one at once.
    void replaceSymbol(const QString& symbol, const QColor& color, const MotionAnimation& animation,
                       bool reduceMotion);
    // A bound value changed: the symbol swells and springs back (bouncy);
    // under Reduce Motion it dims briefly instead. A bounce on a bounce
    // takes over from where the first one is.
    void bounce(bool reduceMotion);

    // How far the running replacement is: 0 the old symbol, 1 the new one.
    double replaced() const;
    // The symbol's scale and opacity from the bounce now.
    double bounceScale() const;
    double bounceOpacity() const;
    bool isBouncing() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double bounceDisplacement() const;
    void paintSymbol(QPainter& painter, const QIcon& icon, double presence) const;

    QString fromSymbol_; // the symbol being replaced
    QIcon from_;
    bool replaceReduced_ = false;
    MotionValue* replace_;
    QVariantAnimation* bounce_;
    bool bounceReduced_ = false;
    double bounceCarry_ = 0; // the displacement when the bounce started
};

// A borderless button named objectName (checkable for a toggle).
BarButton* makeBarButton(const QString& objectName, QWidget* parent, bool checkable = false);
// A borderless button that pops its menu up on press, with a plain tooltip.
BarButton* makeBarMenuButton(const QString& objectName, const QString& toolTip, QWidget* parent);
// A menu button's label in color (its style sheet keeps the colour it was
// given, so a new palette is passed on here).
void repolishMenuButton(QToolButton& button, const QColor& color);
// "✓ " and title when current, else title.
QString markedTitle(const QString& title, bool current);
// Empties a menu that is about to be filled again. What it held goes
// later, so a rebuild started by one of its own items is safe.
void resetMenu(QMenu& menu);

} // namespace orvane
