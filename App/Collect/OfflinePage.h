// The library's Offline page: how much of the space limit the downloads
// use and how much room the disk has left, what the download manager is
// doing (running, waiting, failed), every downloaded video, the rules form,
// and the way to the download folder. Rows are keyed by video id and
// updated in place; a progress tick updates only the running rows. Row
// widgets are made only near what is in sight, so a queue or a download
// list of thousands costs the window a few dozen rows, and a change costs
// the rows it touches and a pass over the ids.
#pragma once

#include "Collect/FreeSpaceReader.h"
#include "Collect/OfflineRowList.h"
#include "Library/LibraryLists.h"

#include <QCoroTask>
#include <QPointer>
#include <QScrollArea>
#include <QStringList>
#include <cstdint>
#include <optional>

class QGroupBox;
class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace orvane {

class OfflineRow;
class OfflineRulesView;
class WidgetRowMoves;
struct ViewEnvironment;

class OfflinePage : public QScrollArea {
    Q_OBJECT
public:
    // The ids the lists show, in their order: running and failed by id, the
    // queue in its order, downloads newest first.
    struct Key {
        QStringList active, queued, failed, done;
        bool operator==(const Key&) const = default;
    };

    // "4.2 GB of your 20 GB limit · 310.2 GB free on this Mac · ~/Videos/Orvane".
    static QString usageLine(std::int64_t used, double limitGB,
                             std::optional<std::int64_t> freeBytes, const QString& folder,
                             const QString& home);
    // The path with the home folder, as a whole leading part, shown as "~".
    static QString abbreviated(const QString& path, const QString& home);

    // The free space of the download volume comes from readFreeSpace
    // (Downloads::freeBytes when empty), on a worker; the usage line leaves
    // it out until the first answer.
    explicit OfflinePage(const ViewEnvironment& env, QWidget* parent = nullptr,
                         FreeSpaceReader::Read readFreeSpace = {});

    const Key& key() const { return key_; }
    // Scrolls so that the first row of the video is in sight, making it.
    void scrollToRow(const QString& id);

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Downloaded = std::vector<const LibraryEntry*>;
    Key currentKey(const Downloaded& downloaded) const;
    // Brings every part of the page to the models' state.
    void refresh();
    // Updates the running rows only (a progress tick).
    void refreshActive();
    void refreshSummary(const Downloaded& downloaded);
    void refreshUsageLine();
    // Makes the download folder when it is missing, on a worker, then shows
    // it in the file manager.
    static QCoro::Task<> revealFolder(QPointer<OfflinePage> page);
    void syncRows(const Downloaded& downloaded);
    // Makes the rows near sight in both lists.
    void placeRows();
    // The row widget of a list item, and bringing one to the models' state.
    OfflineRow* makeRow(const OfflineRowList::Item& item, QWidget* parent) const;
    void updateRow(OfflineRow& row, const OfflineRowList::Item& item) const;

    // What the usage line was last built from.
    struct Usage {
        std::int64_t used = 0;
        double limitGB = 0;
        QString folder;
    };

    const ViewEnvironment& env_;
    FreeSpaceReader* freeSpace_;
    Key key_;
    Usage shownUsage_;
    QLabel* subtitle_;
    QProgressBar* usage_;
    QLabel* usageLine_;
    QWidget* progressBox_;
    QLabel* progressLabel_;
    QWidget* doneBox_;
    OfflineRowList* progressRows_;
    OfflineRowList* downloadedRows_;
    QLabel* nothingDownloaded_;
    OfflineRulesView* rules_;
    WidgetRowMoves* moves_;
};

} // namespace orvane
