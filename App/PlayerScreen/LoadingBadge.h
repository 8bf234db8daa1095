// The loading status over the video: a small spinner and the model's
// loading text in a dark capsule, centred, while the model has one. It
// takes no clicks.
#pragma once

#include <QWidget>

class QLabel;

namespace orvane {

class PlayerModel;

class LoadingBadge : public QWidget {
    Q_OBJECT
public:
    LoadingBadge(PlayerModel& model, QWidget* parent = nullptr);
    QString text() const;
    // Centres itself in its parent.
    void place();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    PlayerModel& model_;
    QLabel* label_ = nullptr;
};

} // namespace orvane
