// The player side's page while no video is loaded: an invitation, the way to
// the library, and what is loading or what went wrong.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace orvane {

class PlayerModel;
class Spinner;

class EmptyState : public QWidget {
    Q_OBJECT
public:
    explicit EmptyState(PlayerModel& model, QWidget* parent = nullptr);

private:
    void refresh();

    PlayerModel& model_;
    QPushButton* openLibrary_;
    QWidget* loadingRow_;
    QLabel* loadingText_;
    QLabel* errorText_;
};

} // namespace orvane
