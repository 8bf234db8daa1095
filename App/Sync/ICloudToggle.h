// The save popover's "On iPhone & iPad" switch for one video, with a status
// line under it that follows the video from waiting through the copy to the
// size in iCloud. It acts only on the user's click and stays usable while
// the sync folder is missing (the engine keeps the wish).
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QProgressBar;

namespace orvane {

class Sync;
struct ViewEnvironment;

class ICloudToggle : public QWidget {
    Q_OBJECT
public:
    using VideoID = std::function<std::optional<QString>()>;

    // id gives the video acted on at each moment (the loaded video for the
    // save popover); without one the switch is disabled.
    ICloudToggle(const ViewEnvironment& env, Sync& sync, VideoID id, QWidget* parent = nullptr);

    // The status line as shown ("45%" while the copy runs).
    QString status() const;

    void refresh();

private:
    QPointer<Sync> sync_;
    VideoID id_;
    QCheckBox* toggle_;
    QLabel* status_;
    QWidget* progressRow_;
    QProgressBar* progress_;
    QLabel* percent_;
};

} // namespace orvane
