/*
 * Paints the whole button itself: a rounded highlight, the icon centred over it and, with focus, a
 * ring. Its size is looked up from the surrounding strip whenever it is needed, so no copy here
 * can go stale when the strip changes size. Enter and leave events keep the hover flag and ask for
 * a repaint, and painting then reads the current flag, pressed state and window activity.
 */
#include "Tavrel/TitlebarButton.h"

#include "Tavrel/FocusRing.h"
#include "Tavrel/TitlebarButtonStyle.h"
#include "Tavrel/TitlebarStrip.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace orvane {

TitlebarButton::TitlebarButton(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

TitlebarSize TitlebarButton::titlebarSize() const {
    return TitlebarStrip::sizeFor(this);
}

// In a large strip this is 36 by 28: a face 32 wide with 2 of padding on each side.
QSize TitlebarButton::sizeHint() const {
    return TitlebarButtonStyle::minimumOuterSize(titlebarSize());
}

QSize TitlebarButton::minimumSizeHint() const {
    return sizeHint();
}

void TitlebarButton::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QToolButton::enterEvent(event);
}

void TitlebarButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QToolButton::leaveEvent(event);
}

void TitlebarButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::EnabledChange)
        update();
    QToolButton::changeEvent(event);
}

void TitlebarButton::paintEvent(QPaintEvent*) {
    const TitlebarSize size = titlebarSize();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The padding stays unpainted, so the highlights of two touching buttons are 4 apart.
    const QRectF face = QRectF(rect()).adjusted(TitlebarButtonStyle::sidePadding, 0,
                                                -TitlebarButtonStyle::sidePadding, 0);

    const double highlight =
        TitlebarButtonStyle::highlightOpacity(isEnabled(), isDown(), hovering_);
    if (highlight > 0) {
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(highlight);
        QPainterPath path;
        path.addRoundedRect(face, TitlebarButtonStyle::cornerRadius,
                            TitlebarButtonStyle::cornerRadius);
        painter.fillPath(path, fill);
    }

    const int iconSide = TitlebarButtonStyle::iconSize(size);
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    const QPixmap pixmap = icon().pixmap(QSize(iconSide, iconSide), devicePixelRatioF(), mode,
                                         isChecked() ? QIcon::On : QIcon::Off);
    const bool active = window() == nullptr || window()->isActiveWindow();
    // Painter opacity affects later drawing only, so this has to follow the highlight's fill.
    painter.setOpacity(TitlebarButtonStyle::iconOpacity(active));
    // The pixmap is counted in device pixels, the face in logical ones: 32 pixels at a ratio of 2
    // are drawn 16 wide, and centring needs the 16.
    const QSizeF drawn = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
    painter.drawPixmap(
        QPointF(face.center().x() - drawn.width() / 2, face.center().y() - drawn.height() / 2),
        pixmap);
    if (hasFocus())
        FocusRing::paint(painter, face, palette(), TitlebarButtonStyle::cornerRadius);
}

} // namespace orvane
