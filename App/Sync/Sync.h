// The desktop side of device sync: every four seconds it brings the sync
// folder and the library into step. It lists the videos already in the
// folder, answers the requests the phones wrote, exchanges playback
// positions, publishes a library summary and its device record, removes what
// is no longer wanted, queues what is wanted and sends one video at a time as
// a portable copy.
//
// Main thread only. Each observed field has its signal, emitted only on a
// real change (savedChanged on every change). Every byte of the folder comes
// from a peer, and the folder may be slow: a poll reads the folder on a
// worker of its own, decides on the window's thread, and hands its writes
// back to that worker in the poll's order, so the window never waits on the
// folder. Sends and link requests run as posted coroutine tasks that
// re-check the engine and their entry after every wait; a poll asked for
// while one runs runs right after it.
#pragma once

#include "Models/LibraryEntry.h"
#include "OrvaneSync/SyncDevice.h"
#include "OrvaneSync/SyncFolder.h"
#include "OrvaneSync/SyncLibrary.h"
#include "OrvaneSync/SyncPositions.h"
#include "OrvaneSync/SyncRequest.h"
#include "OrvaneSync/SyncRules.h"
#include "OrvaneSync/SyncStatus.h"
#include "OrvaneSync/SyncVideo.h"
#include "Platform/Core/Date.h"
#include "Platform/Json/Json.h"
#include "Sync/SyncScan.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <vector>

namespace orvane {

class Clock;
class CloudPublisher;
class Defaults;
class Downloads;
class Engine;
class Library;

// What the engine reaches besides the library and the download manager; the
// application's own parts where nothing is given.
struct SyncSetup {
    Clock* clock = nullptr;              // the system clock
    Defaults* defaults = nullptr;        // the standard user defaults
    Engine* engine = nullptr;            // Engine::shared()
    CloudPublisher* publisher = nullptr; // CloudPublisher::shared()
};


class Sync : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds pollInterval{4};
    // New requests carried out by one poll; the rest wait for the next.
    static constexpr int requestsPerPoll = 50;
    // Link requests resolved at the same time.
    static constexpr int addsAtOnce = 4;
    // How far ahead of now a peer's position may be dated.
    static constexpr double positionLead = 300;
    static constexpr const char* deviceIDKey = "syncDeviceID";
    // A test-only base address of the thumbnail host ("http://127.0.0.1:port"),
    // taken from the environment only in the test modes.
    static constexpr const char* thumbnailBaseVariable = "ORVANE_THUMBNAIL_BASE";
    static constexpr const char* stagingFolderName = ".icloud-staging";
    static constexpr double day = 86400;
    static constexpr double requestLifetime = 14 * day;
    static constexpr int listLimit = 50;
    static constexpr int peekGroup = 8;

    // The desktop-local state: rules, hand-sent and taken-back videos and
    // the videos each accepted link request produced.
    struct Saved {
        sync::SyncRules rules;
        QStringList manual;                      // oldest first, no repeats
        std::map<QString, QString> reasons;      // of the hand-sent ids
        QStringList declined;                    // taken back; the rules skip them
        std::map<QString, QStringList> requests; // request id (upper case) → video ids

        // A missing key takes its default (the rules' from SyncRules()); a
        // value of the wrong type fails the whole decode.
        static Saved fromJson(const json::ObjectReader& reader);
        void toJson(json::ObjectWriter& writer) const;
        bool operator==(const Saved&) const = default;

        // The state as a peer may have left it (an earlier version kept it in
        // the shared folder): rules made safe as a phone's, ids that could
        // not name a video and over-long texts dropped.
        Saved clamped() const;
    };

    // Rules from outside made safe: links are never switched on from
    // outside, counts and limits stay in range, collections are UUIDs.
    static sync::SyncRules safeRules(const sync::SyncRules& asked,
                                     const sync::SyncRules& current);

    // One entry of the send queue.
    struct Want {
        QString id;
        QString reason;
        bool manual = false;
        std::optional<QString> held; // why it waits; none when it may go now
        bool operator==(const Want&) const = default;
    };

    // One item of the wish list.
    struct Wish {
        QString id;
        QString reason;
        bool manual = false;
        bool operator==(const Wish&) const = default;
    };

    // Does not touch the sync folder and does not poll. The library, the
    // download manager and the setup's parts outlive the engine.
    Sync(Library& library, Downloads& downloads, sync::SyncFolder folder, SyncSetup setup = {},
         QObject* parent = nullptr);
    ~Sync() override;

    // ---- Identity and places ---------------------------------------------

    const sync::SyncFolder& folder() const { return folder_; }
    const QString& deviceID() const { return deviceID_; }
    const QString& deviceName() const { return deviceName_; }
    // The desktop's state file, in the data folder, never in the shared one.
    // It holds the state of each sync folder, keyed by the folder's path.
    const QString& savedPath() const { return savedPath_; }
    const QString& savedKey() const { return savedKey_; }

    // ---- Observed state --------------------------------------------------

    bool available() const { return available_; }
    const Saved& saved() const { return saved_; }
    const std::vector<sync::SyncVideo>& videos() const { return videos_; }
    const std::vector<sync::SyncDevice>& devices() const { return devices_; }
    const std::vector<Want>& queue() const { return queue_; }
    const std::map<QString, QString>& failed() const { return failed_; }
    const std::optional<QString>& sending() const { return sending_; }
    const std::vector<sync::SyncRequest>& incoming() const { return incoming_; }
    const std::map<QString, sync::ResumePoint>& remote() const { return remote_; }

    // Replaces the local state (the rules form); callers persist() after.
    void setSaved(Saved saved);

    // The user defaults key of the folder the user chose on the devices page.
    static constexpr const char* chosenFolderKey = "syncFolder";
    // The folder the user chose: stored in the defaults and, unless the
    // override variable names another, used from now on (with its own
    // state; what was shown of the old folder is dropped). False when the
    // override variable holds the engine to its folder.
    bool chooseFolder(const QString& path);

    // ---- Loop ------------------------------------------------------------

    // Starts the poll loop once; later calls do nothing.
    void start();
    // Asks for one poll; it starts from the event loop, and one asked for
    // while a poll runs follows it. The number of the poll asked for.
    std::uint64_t tick();
    // A poll asked for by tick() with that number, or a later one, is done.
    bool polled(std::uint64_t poll) const { return donePoll_ >= poll; }
    // Asks for one poll and ends when it is done.
    QCoro::Task<> pollNow();
    // Writes the local state atomically, on the folder worker; a failure
    // leaves the old file.
    void persist();

    // ---- Queries ---------------------------------------------------------

    bool isSent(const QString& id) const;
    std::optional<sync::SyncVideo> video(const QString& id) const;
    // The portable copy's progress, 0…1; none while no copy of it runs.
    std::optional<double> progress(const QString& id) const;
    std::vector<sync::SyncDevice> devices(const QString& having) const;

    std::vector<Wish> wanted() const;
    bool isWanted(const QString& id) const;
    QString reason(const QString& id) const;

    // The file to share: the desktop's own download, else the copy in the
    // folder (not its placeholder).
    std::optional<QString> file(const QString& id) const;
    std::optional<std::int64_t> fileBytes(const QString& id) const;
    // A public link to the copy in the folder. Throws ResolverError for a
    // video not in the folder, and the publisher's error.
    QUrl iCloudLink(const QString& id) const;

    // ---- Operations ------------------------------------------------------

    void markSent(const QStringList& ids, const QString& reason);
    void markUnsent(const QStringList& ids);
    void forget(const QString& id);
    void retry(const QString& id);
    // The file or its placeholder is in the Videos area.
    bool present(const QString& file) const;

    // Whether a video plays in the player now; false for every id by default.
    void setIsPlaying(std::function<bool(const QString&)> isPlaying);
    // The most seconds of video a sent copy holds (the self-test's).
    void setTestLimit(std::optional<double> limit) { testLimit_ = limit; }

    // The videos a phone's link request names, put into the library.
    QCoro::Task<QStringList> add(sync::SyncRequest request);

signals:
    // A poll ended, its writes done.
    void pollDone();
    void availableChanged();
    void savedChanged();
    void videosChanged();
    void devicesChanged();
    void queueChanged();
    void failedChanged();
    void sendingChanged();
    void incomingChanged();
    void remoteChanged();
    void folderChanged();

private:
    // One step of folder work, run on the folder worker in the order queued;
    // its outcome, when wanted, comes back on the window's thread.
    using FolderWork = std::function<bool()>;
    using AfterWork = std::function<void(Sync&, bool done)>;

    void loadSaved();
    void adoptLegacyState(const std::string& bytes);
    QCoro::Task<> runPolls();
    QCoro::Task<> pollOnce();
    void apply(SyncScan& scan);
    void reportOversized(const std::vector<std::string>& files);
    void onFolder(FolderWork work, AfterWork after = {});
    QCoro::Task<> folderDone();
    void setAvailable(bool available);
    void setVideos(std::vector<sync::SyncVideo> videos);
    void setDevices(std::vector<sync::SyncDevice> devices);
    void setQueue(std::vector<Want> queue);
    void setFailed(std::map<QString, QString> failed);
    void setSending(std::optional<QString> sending);
    void setIncoming(std::vector<sync::SyncRequest> incoming);
    void changeSaved(const std::function<void(Saved&)>& change);

    // Poll steps.
    void removeOrphans(const std::vector<SyncScan::Video>& records);
    void importPositions(const std::vector<sync::SyncPositions>& files);
    void exportPositions();
    void writeLibrary();
    void writeDevice();
    void reconcile();
    void handleRequests(const std::vector<SyncScan::Request>& requests);
    void updateStatuses();
    void status(const sync::SyncStatus& record);
    // Writes a request's ready or failed status and keeps it finished.
    void finish(const sync::SyncStatus& record);
    void remove(const sync::SyncVideo& record);
    QSet<QString> ruleScope() const;
    std::vector<QUuid> ruleCollections() const;

    // Sending.
    void startSending(const Want& want);
    static QCoro::Task<> send(QPointer<Sync> self, Want want, LibraryEntry entry,
                              std::uint64_t generation, std::stop_token stop);
    static QCoro::Task<> fetchThumbnail(QPointer<Sync> self, QString id,
                                        std::optional<QString> thumbnail);
    void finishSend(std::uint64_t generation);

    // Link requests.
    void startAdd(const sync::SyncRequest& request);
    static QCoro::Task<> runAdd(QPointer<Sync> self, sync::SyncRequest request);

    Library& library_;
    Downloads& downloads_;
    sync::SyncFolder folder_;
    Clock& clock_;
    Defaults& defaults_;
    Engine& engine_;
    CloudPublisher& publisher_;
    QString deviceID_;
    QString deviceName_;
    QString savedPath_;
    QString savedKey_;
    // The state of the other sync folders, kept as read.
    std::map<std::string, json::Value> otherFolders_;
    // No state of this folder was found: an earlier version's state in the
    // shared folder is taken over at the first poll.
    bool migrate_ = false;
    bool removeLegacy_ = false;
    // False when the library or the local state could not be read at
    // start-up: what is missing may only be unread, so nothing is cleaned up.
    bool intact_ = true;

    bool available_ = false;
    Saved saved_;
    std::vector<sync::SyncVideo> videos_;
    std::vector<sync::SyncDevice> devices_;
    std::vector<Want> queue_;
    std::map<QString, QString> failed_;
    std::optional<QString> sending_;
    std::vector<sync::SyncRequest> incoming_;
    std::map<QString, sync::ResumePoint> remote_;

    std::function<bool(const QString&)> isPlaying_;
    std::optional<double> testLimit_;
    bool started_ = false;
    bool polling_ = false;
    bool firstPoll_ = true;
    std::uint64_t askedPoll_ = 0;
    std::uint64_t donePoll_ = 0;
    QSet<QString> reportedOversized_;
    std::uint64_t sendGeneration_ = 0;
    std::stop_source sendStop_;
    QSet<QString> working_; // request ids (upper case) being added
    // Requests given their final status this run, with it: they stay
    // finished whatever their file says, and a failed write is tried again.
    std::map<QString, sync::SyncStatus> finished_;
    std::map<QString, sync::SyncStatus> lastStatus_;
    std::optional<sync::SyncLibrary> lastLibrary_;
    std::optional<std::pair<Date, std::vector<std::string>>> lastDevice_;
    // Last: its threads end before anything they report to goes.
    QThreadPool folderWorker_;
};

} // namespace orvane
