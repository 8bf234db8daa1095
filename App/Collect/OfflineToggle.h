// The save popover's "Download for offline" switch for one video, with a
// status line under it: the progress of a running download, a note while it
// waits, the size on disk, the last failure, else the expected size. It
// keeps no state: it reads the library and the download manager whenever
// they change and acts only through them.
#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QProgressBar;

namespace orvane {

struct ViewEnvironment;

class OfflineToggle : public QWidget {
    Q_OBJECT
public:
    OfflineToggle(const ViewEnvironment& env, QString id, QWidget* parent = nullptr);

    const QString& id() const { return id_; }
    // The switch shows on: downloaded, or queued or running.
    bool isOn() const { return downloaded() || busy(); }
    // The status line's text (the percentage while running).
    QString statusText() const;

private:
    bool downloaded() const;
    bool busy() const;
    void switched();
    void refresh();

    const ViewEnvironment& env_;
    const QString id_;
    QCheckBox* toggle_;
    QWidget* progressRow_;
    QProgressBar* progress_;
    QLabel* percent_;
    QLabel* status_;
};

} // namespace orvane
