/*
 * Builds two stacked pages, a pair of text lines for a recorded video and the live widget supplied
 * by the environment, and shows one of them. Changes of position, video and settings in the player
 * model all lead to refresh(), which picks the page and rewrites both lines. The text getters read
 * back from the labels, so they return what refresh() last wrote.
 */
#include "PlayerScreen/TimeReadout.h"

#include "Models/Formatters.h"
#include "Player/PlayerModel.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"

#include <QEvent>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace orvane {
namespace {

QLabel* readoutLine(const QString& name, TextStyle style, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    applyTextStyle(*label, style);
    applyMonospacedDigits(*label);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

} // namespace

TimeReadout::TimeReadout(const ViewEnvironment& env, QWidget* parent) : QWidget(parent), env_(env) {
    setObjectName(QStringLiteral("timeReadout"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    recorded_ = new QWidget(this);
    auto* lines = new QVBoxLayout(recorded_);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(1);
    position_ = readoutLine(QStringLiteral("readoutPosition"), TextStyle::callout, recorded_);
    remaining_ = readoutLine(QStringLiteral("readoutRemaining"), TextStyle::caption, recorded_);
    applyTextLevel(*remaining_, TextLevel::secondary);
    lines->addWidget(position_);
    lines->addWidget(remaining_);
    live_ = env.liveReadout(env, this);
    stack_->addWidget(recorded_);
    stack_->addWidget(live_);

    PlayerModel& model = env.model;
    for (auto signal :
         {&PlayerModel::positionChanged, &PlayerModel::videoChanged, &PlayerModel::settingsChanged})
        connect(&model, signal, this, &TimeReadout::refresh);
    // The signals only report changes, so the first state has to be fetched here.
    refresh();
}

QString TimeReadout::positionText() const {
    return position_->text();
}

QString TimeReadout::remainingText() const {
    return remaining_->text();
}

bool TimeReadout::showsLive() const {
    return stack_->currentWidget() == live_;
}

void TimeReadout::refresh() {
    const PlayerModel& model = env_.model;
    // The recorded lines are left as they were while a live stream plays, so positionText() and
    // remainingText() then still return the earlier text.
    if (model.isLive()) {
        stack_->setCurrentWidget(live_);
        return;
    }
    stack_->setCurrentWidget(recorded_);
    // Without metadata the length counts as 0. With it, 65 s into a 600 s video reads "1:05 /
    // 10:00".
    const double duration = model.meta() ? model.meta()->duration : 0;
    position_->setText(fmtTime(model.currentTime()) + QStringLiteral(" / ") + fmtTime(duration));
    QString remaining = fmtDuration(model.remainingAtRate()) + QStringLiteral(" left");
    // The speed is named only when it differs from 1, because the time left is worked out at that
    // speed.
    if (model.rate() != 1)
        remaining += QStringLiteral(" at ") + model.rateLabel();
    remaining_->setText(remaining);
    updateGeometry();
}

void TimeReadout::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Over the full-screen video the lines turn light; the dimmed one with them.
    if (event->type() == QEvent::PaletteChange)
        applyTextLevel(*remaining_, TextLevel::secondary);
}

} // namespace orvane
