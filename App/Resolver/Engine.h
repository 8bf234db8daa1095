// The one gateway to the resolver engine: it finds the engine folder in the
// bundle, runs the engine's server as a child process speaking
// newline-delimited JSON, matches replies to requests by id, restarts the
// process when it is told to (after the requests in flight), and drives the
// engine's update script, by request and once a day in the background.
//
// Requests are awaited from threads with an event loop (in practice the main
// thread) and resume there; pipe and exit handling run on background threads.
#pragma once

#include "Platform/Json/Json.h"
#include "Resolver/Completion.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

class QThreadPool;

namespace orvane {

class Clock;
class Defaults;
class EngineNotices;
class EngineProcess;
struct ChildCommand;

class Engine : public std::enable_shared_from_this<Engine> {
public:
    struct Paths {
        QString dir; // the engine folder
    };

    // What the update script printed for a channel.
    struct UpdateResult {
        bool updated = false;         // a new engine version was installed
        QString version;              // in use now, or the one tried when rejected
        std::optional<bool> rejected; // a new version was tried and refused
        std::optional<QString> reason;

        static UpdateResult fromJson(const json::ObjectReader& reader);
        bool operator==(const UpdateResult&) const = default;
    };

    // Where the engine is looked for and what it is handed. The application's
    // setup comes from the bundle and the per-user places; tests make their own.
    struct Setup {
        QStringList candidates; // engine folders, searched once, in order
        QString overlayDir;     // handed to the engine's scripts, never read here
        QString home;
        QString temporary;
        Clock* clock = nullptr;       // the system clock when none
        Defaults* defaults = nullptr; // the standard user defaults when none

        static Setup application();
    };

    // An engine folder outside the bundle (the offline test kit's), used in
    // place of the bundle's own. Honoured only under the test modes: the
    // entry point removes it from the environment of any other start.
    static constexpr const char* testFolderVariable = "ORVANE_ENGINE_DIR";
    static constexpr const char* lastUpdateCheckKey = "engineLastUpdateCheck";
    static constexpr std::chrono::seconds firstUpdateCheckDelay{20};
    static constexpr std::chrono::seconds updateCheckInterval{3600};
    static constexpr double updateCheckAge = 86400; // seconds between finished checks

    // The application's engine, created on first use and never destroyed.
    static Engine& shared();
    static std::shared_ptr<Engine> create(Setup setup);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // "engine-overlay" in the application's per-user folder.
    static QString overlayDir();

    bool isAvailable() const { return paths_.has_value(); }
    const std::optional<Paths>& paths() const { return paths_; }
    // The version named by the last ready line; kept when the process ends.
    std::optional<QString> version() const;
    // Tells the main thread when the version changes.
    EngineNotices& notices() const { return *notices_; }

    // Launches the engine unless it runs or is unavailable.
    void start();
    // Sends payload (a JSON object naming its "op"; "id" is set here) and
    // yields the reply's "result" as compact JSON. Throws ResolverError:
    // toolMissing when there is no engine to run, failed with the engine's
    // message, "Resolver error", "Engine not running" or "Resolver engine
    // exited unexpectedly". No time-out: a request ends with its reply or
    // with the end of the process.
    QCoro::Task<QByteArray> request(json::Value payload);
    // Closes the engine's input; its exit then fails what is still pending.
    void stop();

    // Runs the update script for channel; restarts the engine once the
    // requests in flight are answered when a new version was installed.
    // Throws ResolverError, SpawnError or json::DecodeError.
    QCoro::Task<UpdateResult> update(QString channel);
    // Returns to the previous engine version; false when there is none (or
    // no engine). Throws ResolverError or SpawnError.
    QCoro::Task<bool> rollback();
    // Checks "stable" for an update 20 s from now, then hourly, acting when
    // the last finished check is more than a day old. Main thread only.
    void scheduleUpdates();

private:
    struct Passkey {};

public:
    Engine(Passkey, Setup setup);

private:
    ChildCommand serverCommand() const;
    ChildCommand updaterCommand(const QStringList& lastArguments) const;

    void startLocked();
    void handle(EngineProcess& process, const QByteArray& line);
    void handleStandardError(const QByteArray& chunk);
    void terminated(EngineProcess& process, int status);
    void restart();
    QCoro::Task<QByteArray> runUpdater(QStringList lastArguments, QString failureText);
    static QCoro::Task<> runUpdateSchedule(std::weak_ptr<Engine> engine, Clock* clock,
                                           Defaults* defaults, std::stop_token stop);

    const Setup setup_;
    const std::optional<Paths> paths_;
    Clock* const clock_;
    Defaults* const defaults_;
    std::unique_ptr<QThreadPool> updaterPool_;
    const std::unique_ptr<EngineNotices> notices_;
    std::stop_source scheduleStop_;

    mutable std::mutex lock_; // guards everything below
    std::shared_ptr<EngineProcess> proc_;
    std::int64_t nextID_ = 1;
    std::map<std::int64_t, Completion> pending_;
    std::optional<QString> version_;
    bool restartWhenIdle_ = false;
    std::vector<std::weak_ptr<EngineProcess>> launched_; // ended on destruction
};

} // namespace orvane
