/*
 * Shows one device as a tinted symbol beside two lines of text, inside a thin rounded outline. The
 * constructor builds empty labels, and setDevice fills them from a device record and the clock.
 * The accessors read back what the labels hold, so no copy of the device is kept.
 */
#include "Sync/DeviceCard.h"

#include "Platform/Async/Clock.h"
#include "Resolver/UserLocale.h"
#include "Shell/TextStyles.h"
#include "Sync/SyncTimes.h"
#include "Sync/SyncViewStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace orvane {

// The clock is held by reference and must outlive the card.
DeviceCard::DeviceCard(const Clock& clock, QWidget* parent)
    : QFrame(parent), clock_(clock), symbol_(new QLabel(this)),
      name_(SyncViewStyle::plainLabel({}, TextStyle::callout, this)),
      summary_(SyncViewStyle::plainLabel({}, TextStyle::caption, this)) {
    setObjectName(QStringLiteral("sync-device-card"));
    setMaximumWidth(maximumWidth);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    symbol_->setObjectName(QStringLiteral("sync-device-symbol"));
    layout->addWidget(symbol_, 0, Qt::AlignVCenter);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    name_->setObjectName(QStringLiteral("sync-device-name"));
    QFont semibold = name_->font();
    semibold.setWeight(QFont::DemiBold);
    name_->setFont(semibold);
    summary_->setObjectName(QStringLiteral("sync-device-summary"));
    SyncViewStyle::setColor(*summary_, secondaryColor(palette()));
    text->addWidget(name_);
    text->addWidget(summary_);
    layout->addLayout(text);
    layout->addStretch(1);
}

void DeviceCard::setDevice(const sync::SyncDevice& device) {
    // Any kind other than ipad gets the iphone symbol.
    const QString symbol = device.kind == sync::SyncDevice::Kind::ipad ? QStringLiteral("ipad")
                                                                       : QStringLiteral("iphone");
    // The name kept in the label's property is compared first, so repeated updates for the same
    // kind skip tinting the symbol again.
    if (symbol_->property("symbol").toString() != symbol)
        SyncViewStyle::setTintedSymbol(*symbol_, symbol,
                                       textStyleSpec(TextStyle::title2).pixelSize + 6,
                                       SyncViewStyle::accent(*this));
    name_->setText(SyncTimes::plainName(QString::fromStdString(device.name)));
    // Three downloads read "3 downloaded · seen " followed by the age of the last sighting. The
    // age is worked out against the clock at this call and stays as it is until the next one.
    summary_->setText(QString::number(device.downloaded.size()) +
                      QStringLiteral(" downloaded · seen ") +
                      UserLocale::relativeText(SyncTimes::toDate(device.seen), clock_.now()));
}

QString DeviceCard::symbol() const {
    // Empty as long as the property has not been set.
    return symbol_->property("symbol").toString();
}

QString DeviceCard::name() const {
    return name_->text();
}

QString DeviceCard::summary() const {
    return summary_->text();
}

void DeviceCard::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor separator = palette().color(QPalette::WindowText);
    separator.setAlphaF(0.18F);
    painter.setPen(QPen(separator, 1));
    // The half-pixel inset centres the one-pixel pen on the edge pixels: a card 260 wide is
    // outlined from 0.5 to 259.5, so the line is not cut off at the border.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

} // namespace orvane
