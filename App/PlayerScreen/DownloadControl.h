// The control bar's download item for the loaded video: a menu to download
// it in either quality, the progress with a cancel button while it runs, a
// button to cancel a waiting or retry a failed download, and for a
// downloaded file a menu to show it in its folder or delete it. Shows
// nothing and takes no room without a loaded video. It follows the
// download manager's and the library's change signals; a change of phase
// springs, each part coming and going in its own way, a change of
// percentage does not.
#pragma once

#include "Downloads/DownloadPhase.h"
#include "Models/DownloadQuality.h"
#include "Shell/MotionPresence.h"

#include <QWidget>
#include <optional>

class QToolButton;

namespace orvane {

class RollingLabel;

class ProgressRing;
struct ViewEnvironment;

class DownloadControl : public QWidget {
    Q_OBJECT
public:
    enum class State { hidden, active, failed, waiting, downloaded, notDownloaded };

    explicit DownloadControl(const ViewEnvironment& env, QWidget* parent = nullptr);

    State state() const { return state_; }
    // "37%", or "37% · 12×" with a speed; the speed rounded as printf's %.0f.
    static QString percentText(double fraction, std::optional<double> speed);
    // The fraction in whole percent, rounded down; 0 for no number.
    static int wholePercent(double fraction);

private:
    // The widget that shows the state (none for hidden), and how it comes
    // in and goes out.
    QWidget* partOf(State state) const;
    static ViewChange changeOf(State state);
    State currentState() const;
    void refresh();
    void requestDownload(DownloadQuality quality);
    void deleteDownload();

    const ViewEnvironment& env_;
    State state_ = State::hidden;
    DownloadPhase phase_ = DownloadPhase::none;
    QWidget* active_ = nullptr;
    ProgressRing* ring_ = nullptr;
    RollingLabel* percent_ = nullptr;
    QToolButton* cancel_ = nullptr;
    QToolButton* retry_ = nullptr;
    QToolButton* waiting_ = nullptr;
    QToolButton* downloaded_ = nullptr;
    QToolButton* download_ = nullptr;
};

} // namespace orvane
