/*
 * Turns the raw Qt events of a card into the calls that a derived class answers. Mouse events run
 * through gesture_, which decides between startDrag() and clicked(); keys lead to activate() or
 * press(). Gaining the focus emits focused(), on which CardFocus moves its Tab stop. The title is
 * cut from fullTitle() at each resize, so makeTitle() must have run before the card is first
 * resized.
 */
#include "Browse/BrowseCard.h"

#include "Browse/RowAccessibility.h"
#include "Browse/VideoCard.h"
#include "Player/KeyMonitor.h"
#include "Shell/TextStyles.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QLabel>
#include <QMouseEvent>

namespace orvane {

BrowseCard::BrowseCard(QWidget* parent) : QWidget(parent) {
    installBrowseAccessibility();
    setFocusPolicy(Qt::TabFocus);
    setProperty(KeyMonitor::takesItemKeysProperty, true);
}

void BrowseCard::paintFocusRing(QPainter& painter, const QWidget& card) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(card.palette().color(QPalette::Highlight), focusRingWidth));
    painter.setBrush(Qt::NoBrush);
    // The pen straddles its path, so the path lies half the ring's width inside the card: 2 / 2.0
    // = 1 pixel. On the edge itself, the outer half would be clipped.
    const double half = focusRingWidth / 2.0;
    painter.drawRoundedRect(QRectF(card.rect()).adjusted(half, half, -half, -half), 10, 10);
    painter.restore();
}

void BrowseCard::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        activate();
        event->accept();
        return;
    case Qt::Key_Space:
        press(event->modifiers());
        event->accept();
        return;
    default:
        // Arrows and the rest go on to the grid or row around the card.
        event->ignore();
    }
}

void BrowseCard::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
    emit focused();
}

void BrowseCard::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

QLabel* BrowseCard::makeTitle(const QString& objectName) {
    title_ = new QLabel(this);
    title_->setObjectName(objectName);
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    QFont titleFont = styledFont(font(), TextStyle::callout);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    title_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    title_->setMaximumHeight(QFontMetrics(titleFont).lineSpacing() * 2 + 1);
    // The layout can resize the label apart from the card; eventFilter() then fits the text to the
    // new width.
    title_->installEventFilter(this);
    return title_;
}

void BrowseCard::fitTitle() {
    // Starts from the full title, not the label's text, so words cut at a narrow width return at a
    // wider one.
    title_->setText(
        VideoCard::twoLines(fullTitle(), title_->font(), title_->contentsRect().width()));
}

void BrowseCard::setHovered(bool hovered) {
    // Set before the call, so that hoverChanged() finds the new state in isHovered().
    hover_ = hovered;
    hoverChanged();
}

void BrowseCard::enterEvent(QEnterEvent* event) {
    setHovered(true);
    QWidget::enterEvent(event);
}

void BrowseCard::leaveEvent(QEvent* event) {
    setHovered(false);
    QWidget::leaveEvent(event);
}

void BrowseCard::mousePressEvent(QMouseEvent* event) {
    gesture_.press(*event);
}

void BrowseCard::mouseMoveEvent(QMouseEvent* event) {
    if (gesture_.startsDrag(*event))
        startDrag();
}

void BrowseCard::mouseReleaseEvent(QMouseEvent* event) {
    if (gesture_.endsClick(*event))
        clicked(*event);
}

bool BrowseCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == title_ && event->type() == QEvent::Resize)
        fitTitle();
    return QWidget::eventFilter(watched, event);
}

void BrowseCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitTitle();
}

} // namespace orvane
