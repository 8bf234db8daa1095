#include "PlayerScreen/BarButton.h"

#include "PlayerScreen/TintedSymbol.h"
#include "Shell/AccessibleControls.h"
#include "Shell/MotionValue.h"
#include "Shell/Symbols.h"
#include "Shell/TextStyles.h"
#include "Tavrel/FocusRing.h"

#include <QMenu>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvane {

namespace {

// The bounce springs with the interface's bouncy spring; the symbol swells
// by a fifth at the peak, which stays inside the button's bezel.
constexpr double bounceResponse = 0.35;
constexpr double bounceDamping = 0.7;
constexpr double bounceSwell = 0.2;
// Under Reduce Motion the bounce dims the symbol to half and back, one
// fade down and one up.
constexpr double reducedDim = 0.5;
// The focus ring follows the bezel's rounded corners.
constexpr double focusRadius = 5;

QString menuButtonSheet(const QColor& color) {
    // No arrow beside the label: the menus are their labels.
    return QStringLiteral("QToolButton { color: %1; } "
                          "QToolButton::menu-indicator { image: none; width: 0; }")
        .arg(color.name(QColor::HexArgb));
}

std::chrono::milliseconds bounceLength(bool reduced) {
    return reduced ? 2 * Motion::fade().duration
                   : Motion::springSettling(bounceResponse, bounceDamping);
}

} // namespace

MotionAnimation BarButton::symbolSpring(bool reduceMotion) {
    return Motion::animation(Motion::spring(0.2, 0.85), reduceMotion);
}

BarButton::BarButton(QWidget* parent)
    : QToolButton(parent), replace_(new MotionValue(*this, 1, [this](double) { update(); })),
      bounce_(new QVariantAnimation(this)) {
    bounce_->setStartValue(0.0);
    bounce_->setEndValue(1.0);
    connect(bounce_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(bounce_, &QVariantAnimation::finished, this, [this] { update(); });
}

void BarButton::replaceSymbol(const QString& symbol, const QColor& color,
                              const MotionAnimation& animation, bool reduceMotion) {
    const QString shown = property(symbolProperty).toString();
    const QIcon before = icon();
    setTintedSymbol(*this, symbol, color);
    if (shown.isEmpty() || symbol == shown)
        return;
    // Turning back to the symbol being replaced: it is as far in as the
    // other one was out.
    const double start = replace_->isRunning() && symbol == fromSymbol_ ? 1 - replace_->value() : 0;
    fromSymbol_ = shown;
    from_ = before;
    replaceReduced_ = reduceMotion;
    replace_->jumpTo(start);
    replace_->animateTo(1, animation);
    update();
}

double BarButton::replaced() const {
    return replace_->value();
}

void BarButton::bounce(bool reduceMotion) {
    setProperty("bounces", property("bounces").toInt() + 1);
    // A bounce of the other kind has nothing to hand on.
    bounceCarry_ = reduceMotion == bounceReduced_ ? bounceDisplacement() : 0;
    bounceReduced_ = reduceMotion;
    bounce_->stop();
    if (!isVisible())
        return;
    bounce_->setDuration(static_cast<int>(bounceLength(reduceMotion).count()));
    bounce_->start();
}

bool BarButton::isBouncing() const {
    return bounce_->state() == QAbstractAnimation::Running;
}

double BarButton::bounceDisplacement() const {
    if (!isBouncing())
        return 0;
    const double length = static_cast<double>(bounceLength(bounceReduced_).count());
    const double done = bounce_->currentTime() / length;
    if (bounceReduced_)
        return std::max(bounceCarry_ * (1 - done), std::sin(std::numbers::pi * done));
    // What the last bounce left relaxes on the spring while the new one swells.
    const double seconds = bounce_->currentTime() / 1000.0;
    return bounceCarry_ * (1 - Motion::springStep(bounceResponse, bounceDamping, seconds)) +
           Motion::springImpulse(bounceResponse, bounceDamping, seconds);
}

double BarButton::bounceScale() const {
    return bounceReduced_ ? 1 : 1 + bounceSwell * bounceDisplacement();
}

double BarButton::bounceOpacity() const {
    return bounceReduced_ ? 1 - reducedDim * bounceDisplacement() : 1;
}

void BarButton::paintEvent(QPaintEvent* event) {
    const double replaced = replace_->value();
    const bool replacing = replaced < 1 && !from_.isNull();
    if (!replacing && !isBouncing()) {
        QToolButton::paintEvent(event);
        QPainter ring(this);
        FocusRing::paintIfFocused(ring, *this, focusRadius);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    const QIcon shown = option.icon;
    option.icon = QIcon();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(bounceScale(), bounceScale());
    painter.translate(-centre);
    painter.setOpacity(bounceOpacity());
    paintSymbol(painter, shown, replacing ? replaced : 1);
    if (replacing)
        paintSymbol(painter, from_, 1 - replaced);
    painter.resetTransform();
    FocusRing::paintIfFocused(painter, *this, focusRadius);
}

void BarButton::paintSymbol(QPainter& painter, const QIcon& icon, double presence) const {
    if (presence <= 0)
        return;
    painter.save();
    painter.setOpacity(painter.opacity() * std::min(presence, 1.0));
    // Coming in the symbol grows from half its size, going out it shrinks
    // to it; a spring's overshoot shows as a hair of extra size.
    const double scale = replaceReduced_ ? 1 : 0.5 + 0.5 * presence;
    QRectF box(QPointF(), QSizeF(iconSize()) * scale);
    box.moveCenter(QRectF(rect()).center());
    const QPixmap pixmap =
        icon.pixmap(iconSize(), devicePixelRatioF(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
    painter.drawPixmap(box, pixmap, QRectF(pixmap.rect()));
    painter.restore();
}

BarButton* makeBarButton(const QString& objectName, QWidget* parent, bool checkable) {
    auto* button = new BarButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setCheckable(checkable);
    button->setIconSize(QSize(barIconSize, barIconSize));
    // Tab reaches it, a click does not take the focus: after a click plain
    // keys still go to the player's key handling.
    button->setFocusPolicy(Qt::TabFocus);
    button->setCursor(Qt::ArrowCursor);
    return button;
}

BarButton* makeBarMenuButton(const QString& objectName, const QString& toolTip, QWidget* parent) {
    BarButton* button = makeBarButton(objectName, parent);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolTip(plainToolTip(toolTip));
    nameAfterTip(*button, toolTip);
    button->setMenu(new QMenu(button));
    button->setStyleSheet(menuButtonSheet(button->palette().color(QPalette::ButtonText)));
    return button;
}

void repolishMenuButton(QToolButton& button, const QColor& color) {
    button.setStyleSheet(menuButtonSheet(color));
}

QString markedTitle(const QString& title, bool current) {
    return current ? QStringLiteral("✓ ") + title : title;
}

void resetMenu(QMenu& menu) {
    for (QAction* action : menu.actions()) {
        menu.removeAction(action);
        if (QMenu* submenu = action->menu(); submenu && submenu->parent() == &menu)
            submenu->deleteLater();
        else if (action->parent() == &menu)
            action->deleteLater();
    }
}

} // namespace orvane
