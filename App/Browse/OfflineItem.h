// The sidebar's Offline row: "Offline" with the space the downloads take
// and, while a download runs, "Downloading 1 of n" with its progress, n
// counting the running and every queued video. The group comes in from
// under the title as a download starts, the row growing with it, and goes
// back up as the last one ends; n rolls when it changes and the bar runs
// on smoothly between reports. On screen only: a hidden row changes at once.
#pragma once

#include "Browse/EntryChanges.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;

namespace orvane {

class Downloads;
class Library;
class MotionValue;
class ProgressGlide;
class RollingLabel;

class OfflineItem : public QWidget {
    Q_OBJECT
public:
    // downloads may be none: the row then shows only its title.
    // reduceMotion: the desktop's Reduce Motion setting, read at each change.
    OfflineItem(Downloads* downloads, Library& library, QWidget* parent = nullptr,
                std::function<bool()> reduceMotion = {});
    ~OfflineItem() override;

    QLabel* sizeLabel() const { return size_; }
    // "Downloading 1 of n".
    QString progressText() const;
    RollingLabel* countLabel() const { return count_; }
    QProgressBar* progressBar() const { return progress_; }
    const ProgressGlide& progressGlide() const { return *glide_; }
    // The "Downloading 1 of n" group: wanted now (the model's state), and
    // the widget that comes and goes, drawn as it moves.
    bool showsProgress() const { return running_; }
    QWidget* progressGroup() const { return group_; }
    // How much of the group's height the row gives it now: 0 idle, 1 active.
    double groupShare() const;

private:
    void refresh();
    // Sums the used space again when the entries the library changed
    // brought, changed or took a download record: a saved position does not.
    void entriesChanged();
    // Remembers every entry's download size afresh, and sums them.
    void recordAll();
    bool reduceMotion() const { return reduceMotion_ && reduceMotion_(); }
    int groupHeight() const;

    Downloads* downloads_;
    Library& library_;
    std::function<bool()> reduceMotion_;
    EntryChanges changes_;
    QHash<QString, std::int64_t> recorded_; // download size per entry that has one
    std::int64_t used_ = 0;
    QLabel* size_;
    QWidget* slot_;  // the group's place in the row, as high as it is let in
    QWidget* group_; // at its full height inside the slot
    QLabel* progressPrefix_;
    RollingLabel* count_;
    QProgressBar* progress_;
    std::unique_ptr<ProgressGlide> glide_;
    MotionValue* share_ = nullptr;
    bool running_ = false;
    QString activeID_; // the download the bar shows
};

} // namespace orvane
