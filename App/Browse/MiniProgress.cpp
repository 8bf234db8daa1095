/*
 * Paints a red bar over the played share of its width. A change of position or video only asks for
 * a repaint; paintEvent then reads the model, so no progress is stored here that could go stale.
 */
#include "Browse/MiniProgress.h"

#include "Player/PlayerModel.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace orvane {

MiniProgress::MiniProgress(const PlayerModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("miniProgress"));
    // Lets clicks through to the picture beneath the strip.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(stripHeight);
    connect(&model_, &PlayerModel::positionChanged, this, qOverload<>(&QWidget::update));
    connect(&model_, &PlayerModel::videoChanged, this, qOverload<>(&QWidget::update));
}

double MiniProgress::fraction(double currentTime, double duration) {
    // The negated test also catches NaN, which fails every comparison. 150 of 600 seconds gives
    // 0.25; 610 of 600 is held at 1.
    if (!(duration > 0) || !std::isfinite(duration) || !std::isfinite(currentTime))
        return 0;
    return std::clamp(currentTime / duration, 0.0, 1.0);
}

double MiniProgress::fraction() const {
    const double duration = model_.meta() ? model_.meta()->duration : 0;
    return fraction(model_.currentTime(), duration);
}

void MiniProgress::paintEvent(QPaintEvent*) {
    const double share = fraction();
    if (share <= 0)
        return;
    QPainter painter(this);
    painter.fillRect(QRectF(0, 0, width() * share, stripHeight), QColor(0xFF, 0x3B, 0x30));
}

} // namespace orvane
