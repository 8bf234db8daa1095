// The sidebar's Offline row: "Offline" with the space the downloads take
// and, while a download runs, "Downloading 1 of n" with its progress, n
// counting the running and every queued video.
#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace orvane {

class Downloads;
class Library;

class OfflineItem : public QWidget {
    Q_OBJECT
public:
    // downloads may be none: the row then shows only its title.
    OfflineItem(Downloads* downloads, Library& library, QWidget* parent = nullptr);

    QLabel* sizeLabel() const { return size_; }
    QLabel* progressLabel() const { return progressText_; }
    QProgressBar* progressBar() const { return progress_; }
    // The "Downloading 1 of n" group is shown.
    bool showsProgress() const;

private:
    void refresh();

    Downloads* downloads_;
    QLabel* size_;
    QWidget* group_;
    QLabel* progressText_;
    QProgressBar* progress_;
};

} // namespace orvane
