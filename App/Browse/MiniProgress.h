// The mini player's thin red progress strip over the bottom of its picture:
// the played share of the loaded video's duration, never more than the
// whole width; empty without a duration (live streams). The rest of the
// strip is transparent.
#pragma once

#include <QWidget>

namespace orvane {

class PlayerModel;

class MiniProgress : public QWidget {
    Q_OBJECT
public:
    static constexpr int stripHeight = 3;

    explicit MiniProgress(const PlayerModel& model, QWidget* parent = nullptr);

    // The share of the width the bar covers, 0…1.
    static double fraction(double currentTime, double duration);
    double fraction() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const PlayerModel& model_;
};

} // namespace orvane
