// The loading status over the video: a small spinner and the model's
// loading text in a dark capsule, centred, while the model has one. It
// takes no clicks. It comes and goes with a scale from 0.9 and a fade.
#pragma once

#include <QWidget>
#include <functional>

class QLabel;

namespace orvane {

class PlayerModel;

class LoadingBadge : public QWidget {
    Q_OBJECT
public:
    LoadingBadge(PlayerModel& model, std::function<bool()> reduceMotion,
                 QWidget* parent = nullptr);
    QString text() const;
    // Centres itself in its parent.
    void place();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    PlayerModel& model_;
    std::function<bool()> reduceMotion_;
    QLabel* label_ = nullptr;
};

} // namespace orvane
