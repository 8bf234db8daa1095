// The library's Offline page: how much of the space limit the downloads
// use and how much room the disk has left, what the download manager is
// doing (running, waiting, failed), every downloaded video, the rules form,
// and the way to the download folder. Rows are keyed by video id and
// updated in place; a progress tick updates only the running rows.
#pragma once

#include <QHash>
#include <QScrollArea>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

class QGroupBox;
class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace orvane {

class ActiveRow;
class DownloadedRow;
class FailedRow;
class OfflineRulesView;
class WidgetRowMoves;
class WaitingRow;
struct ViewEnvironment;

class OfflinePage : public QScrollArea {
    Q_OBJECT
public:
    using FreeSpace = std::function<std::optional<std::int64_t>()>;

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

    // The free space of the download volume comes from freeSpace
    // (Downloads::freeBytes when empty).
    explicit OfflinePage(const ViewEnvironment& env, QWidget* parent = nullptr,
                         FreeSpace freeSpace = {});

    const Key& key() const { return key_; }

private:
    Key currentKey() const;
    // Brings every part of the page to the models' state.
    void refresh();
    // Updates the running rows only (a progress tick).
    void refreshActive();
    void refreshSummary();
    void syncRows();

    const ViewEnvironment& env_;
    FreeSpace freeSpace_;
    Key key_;
    QLabel* subtitle_;
    QProgressBar* usage_;
    QLabel* usageLine_;
    QWidget* progressBox_;
    QLabel* progressLabel_;
    QVBoxLayout* progressRows_;
    QVBoxLayout* downloadedList_;
    QLabel* nothingDownloaded_;
    OfflineRulesView* rules_;
    QHash<QString, ActiveRow*> activeRows_;
    QHash<QString, WaitingRow*> waitingRows_;
    QHash<QString, FailedRow*> failedRows_;
    QHash<QString, DownloadedRow*> downloadedRows_;
    WidgetRowMoves* moves_;
};

} // namespace orvane
