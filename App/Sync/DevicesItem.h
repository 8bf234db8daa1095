// The sidebar's iPhone & iPad row: the label with the size of what is in
// the sync folder and, while a video is being sent, how many are on their
// way and the running copy's progress.
#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace orvane {

class Sync;
struct ViewEnvironment;

class DevicesItem : public QWidget {
    Q_OBJECT
public:
    DevicesItem(const ViewEnvironment& env, Sync& sync, QWidget* parent = nullptr);

    void refresh();

private:
    QPointer<Sync> sync_;
    QLabel* size_;
    QWidget* sending_;
    QLabel* sendingText_;
    QProgressBar* progress_;
};

} // namespace orvane
