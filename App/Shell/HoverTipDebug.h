// The switch through which the UI tour puts a hover tip or a timeline seek
// preview on the screen without a real pointer. One instance for the
// process; both values are neutral (none) unless the tour sets them.
#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace orvane {

class HoverTipDebug : public QObject {
    Q_OBJECT
public:
    static HoverTipDebug& shared();

    // While set, every hover tip with exactly this text shows.
    const std::optional<QString>& forced() const { return forced_; }
    void setForced(std::optional<QString> text);
    // While set, the player's timeline previews this fraction of its width.
    const std::optional<double>& timelineHover() const { return timelineHover_; }
    void setTimelineHover(std::optional<double> fraction);

signals:
    void forcedChanged();
    void timelineHoverChanged();

private:
    HoverTipDebug() = default;
    std::optional<QString> forced_;
    std::optional<double> timelineHover_;
};

} // namespace orvane
