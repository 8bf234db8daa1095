/*
 * Offers a Timeline to assistive technology as a slider by adding a value interface to Qt's widget
 * interface. Qt reaches it through the factory that install() registers. Reads come from the
 * player model and a set value becomes a seek, both held within 0 and maximumValue().
 */
#include "PlayerScreen/TimelineAccessible.h"

#include "Models/Formatters.h"
#include "Player/PlayerModel.h"
#include "PlayerScreen/Timeline.h"

#include <algorithm>

namespace orvane {
namespace {

QAccessibleInterface* timelineFactory(const QString&, QObject* object) {
    if (auto* timeline = qobject_cast<Timeline*>(object))
        return new TimelineAccessible(*timeline, timeline->model());
    // Null tells Qt to go on to the other factories, which serve all other objects.
    return nullptr;
}

} // namespace

TimelineAccessible::TimelineAccessible(Timeline& timeline, PlayerModel& model)
    : QAccessibleWidget(&timeline, QAccessible::Slider), model_(model) {}

void TimelineAccessible::install() {
    // Last, so asked first, ahead of Qt's own factory.
    QAccessible::removeFactory(&timelineFactory);
    QAccessible::installFactory(&timelineFactory);
}

void* TimelineAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The cast matters: the value interface is the second base, so its address differs from this,
    // and a void pointer can no longer be adjusted by the caller.
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString TimelineAccessible::text(QAccessible::Text kind) const {
    if (kind == QAccessible::Name) {
        // A name set on the widget itself takes precedence over the default.
        const QString own = QAccessibleWidget::text(kind);
        return own.isEmpty() ? QStringLiteral("Timeline") : own;
    }
    if (kind == QAccessible::Value)
        return fmtTime(currentValue().toDouble()) + QStringLiteral(" of ") +
               fmtTime(maximumValue().toDouble());
    return QAccessibleWidget::text(kind);
}

QVariant TimelineAccessible::currentValue() const {
    return std::clamp(model_.currentTime(), 0.0, maximumValue().toDouble());
}

void TimelineAccessible::setCurrentValue(const QVariant& value) {
    bool number = false;
    // A value that is not a number is ignored. In a 600 s video, 700 seeks to 600 and -5 to 0.
    const double seconds = value.toDouble(&number);
    // Nothing loaded has nothing to seek in.
    if (number && model_.meta())
        model_.seek(std::clamp(seconds, 0.0, maximumValue().toDouble()));
}

QVariant TimelineAccessible::maximumValue() const {
    const auto& meta = model_.meta();
    // Without metadata the range is 0 to 0, which also holds currentValue() at 0.
    return meta ? std::max(meta->duration, 0.0) : 0.0;
}

QVariant TimelineAccessible::minimumValue() const {
    return 0.0;
}

QVariant TimelineAccessible::minimumStepSize() const {
    return step;
}

} // namespace orvane
