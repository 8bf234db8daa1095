// The timeline as assistive technology reads it: a slider whose value is
// the playback position in seconds out of the video's length, which a
// screen reader can set (a seek) and which says where playback is as text
// ("1:05 of 10:00").
#pragma once

#include <QAccessibleWidget>

namespace orvane {

class PlayerModel;
class Timeline;

class TimelineAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    static constexpr double step = 10; // as the arrow keys seek

    TimelineAccessible(Timeline& timeline, PlayerModel& model);

    // Makes the interface for every Timeline from now on; each Timeline
    // calls it before anything asks for its interface.
    static void install();

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text kind) const override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    PlayerModel& model_;
};

} // namespace orvane
