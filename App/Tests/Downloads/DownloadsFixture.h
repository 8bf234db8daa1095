// A download manager over a real library in a temporary folder, on a virtual
// clock, with a scripted download job: each job waits until the test ends it
// with a file (written and recorded as the real job does) or an error. Jobs
// carry a real transcoding job handle whose cancellation ends the job with
// an error from the event loop, as the service's answer would.
#pragma once

#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Library/Log.h"
#include "Platform/Async/Clock.h"
#include "Platform/Testing/QtPrinters.h"
#include "ScriptedDownloadJob.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <vector>

namespace orvane {

inline void PrintTo(const Downloads::Queued& item, std::ostream* os) {
    *os << "{" << item.id.toStdString() << ", " << item.reason.toStdString() << ", "
        << (item.manual ? "manual" : "auto");
    if (item.held)
        *os << ", " << item.held->toStdString();
    *os << "}";
}

class DownloadsTest : public ::testing::Test {
protected:
    using Quality = Downloads::Quality;
    static constexpr double hour = 3600;
    static constexpr double day = 86400;

    using Call = ScriptedDownloadJob::Call;

    DownloadsTest() { library = std::make_unique<Library>(temp.path() + "/Orvane", clock); }
    ~DownloadsTest() override {
        downloads.reset();
        // Jobs still waiting end now, so that their frames go.
        for (const auto& call : calls)
            if (!call->ended)
                end(*call, "test over");
        QCoreApplication::processEvents();
    }

    Downloads& make() {
        downloads = std::make_unique<Downloads>(
            *library, clock,
            [this](QString id, Quality quality, std::optional<double>, std::optional<QString>) {
                return job(std::move(id), quality);
            });
        QObject::connect(downloads.get(), &Downloads::queueChanged, [this] { ++queueSignals; });
        QObject::connect(downloads.get(), &Downloads::failedChanged, [this] { ++failedSignals; });
        QObject::connect(downloads.get(), &Downloads::activeChanged, [this] { ++activeSignals; });
        return *downloads;
    }

    // Lets every posted call, delayed reconcile and job start run.
    void settle() {
        using namespace std::chrono_literals;
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            clock.advance(200ms);
        }
        QCoreApplication::processEvents();
    }

    // ---- The scripted job ------------------------------------------------------

    QCoro::Task<QString> job(QString id, Quality quality) {
        return scripted.run(*downloads, *library, std::move(id), quality);
    }

    // Ends a job: successfully, or with the error text.
    void end(Call& call, std::optional<std::string> error = std::nullopt) {
        scripted.end(call, std::move(error));
    }
    // Ends the one running job and lets the queue move on.
    void finishRunning(std::optional<std::string> error = std::nullopt) {
        Call* running = nullptr;
        for (const auto& call : calls)
            if (!call->ended)
                running = call.get();
        ASSERT_NE(running, nullptr) << "no job is running";
        end(*running, std::move(error));
        settle();
    }
    int runningJobs() const {
        int count = 0;
        for (const auto& call : calls)
            count += call->ended ? 0 : 1;
        return count;
    }
    QStringList startedIDs() const {
        QStringList ids;
        for (const auto& call : calls)
            ids.append(call->id);
        return ids;
    }

    // ---- Library contents ------------------------------------------------------

    static void writeFile(const QString& path, const QByteArray& data) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(data);
    }

    // A stored video of that length, last watched an hour before now.
    void video(const QString& id, double duration = hour) {
        VideoMeta meta;
        meta.id = id;
        meta.title = "Video " + id;
        meta.channel = "Channel";
        meta.duration = duration;
        LibraryEntry entry = LibraryEntry::create(id, meta, clock.now().addingSeconds(-hour));
        library->upsert(entry);
    }
    // The smallest file the integrity check takes for a movie.
    static QByteArray intactMovie() {
        const auto box = [](const char* type, char size) {
            return QByteArray(3, '\0') + size + QByteArray(type, 4) + QByteArray(size - 8, '\0');
        };
        return box("ftyp", 16) + box("moov", 24) + box("mdat", 40);
    }
    // A video downloaded into the download folder, recorded at bytes.
    void downloaded(const QString& id, std::int64_t bytes,
                    std::optional<double> finishedSecondsAgo = std::nullopt,
                    double duration = hour) {
        video(id, duration);
        const QString path = Downloads::defaultFolder() + "/" + id + ".mp4";
        writeFile(path, intactMovie());
        library->update(id, true, [&](LibraryEntry& e) {
            e.download = DownloadInfo{path, Quality::compatible, bytes,
                                      clock.now().addingSeconds(-10 * day)};
        });
        if (finishedSecondsAgo)
            finish(id, *finishedSecondsAgo);
    }
    // Finished secondsAgo, or without a finish time. (The library stamps the
    // finish itself, so the time is set afterwards.)
    void finish(const QString& id, std::optional<double> secondsAgo) {
        library->update(id, true, [](LibraryEntry& e) { e.finished = true; });
        library->update(id, true, [&](LibraryEntry& e) {
            e.finishedAt =
                secondsAgo ? std::optional(clock.now().addingSeconds(-*secondsAgo)) : std::nullopt;
        });
    }
    void rules(const std::function<void(OfflineRules&)>& change) {
        Organization org = library->org();
        change(org.rules);
        library->setOrg(org);
        library->saveOrganize();
    }
    void upNext(const QStringList& ids) {
        Organization org = library->org();
        org.upNext = ids;
        library->setOrg(org);
        library->saveOrganize();
    }
    QUuid keptCollection(const QString& name, const QStringList& ids) {
        const QUuid id = library->createCollection(name);
        library->addToCollection(ids, id);
        library->setDownloadAll(id, true);
        return id;
    }

    bool hasDownload(const QString& id) const {
        const auto entry = library->entry(id);
        return entry && entry->download && QFileInfo::exists(entry->download->path);
    }
    QStringList queuedIDs() const {
        QStringList ids;
        for (const auto& item : downloads->queue())
            ids.append(item.id);
        return ids;
    }
    std::optional<Downloads::Queued> queued(const QString& id) const {
        for (const auto& item : downloads->queue())
            if (item.id == id)
                return item;
        return std::nullopt;
    }
    QByteArray readJournal() const {
        QFile in(library->journalFile());
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    static bool logged(const QString& text) {
        for (const QString& line : Log::tail())
            if (line.endsWith(" " + text))
                return true;
        return false;
    }
    static bool loggedContaining(const QString& text) {
        for (const QString& line : Log::tail())
            if (line.contains(text))
                return true;
        return false;
    }

    int argc = 0;
    QCoreApplication app{argc, nullptr};
    QTemporaryDir temp;
    VirtualClock clock;
    std::unique_ptr<Library> library;
    std::unique_ptr<Downloads> downloads;
    ScriptedDownloadJob scripted{clock,
                                 [this](const QString& id) {
                                     const auto entry = library->entry(id);
                                     if (!entry)
                                         throw std::runtime_error("Unknown video");
                                     return Downloads::folder() + "/" +
                                            Downloads::filename(entry->meta);
                                 },
                                 1000};
    std::vector<std::shared_ptr<Call>>& calls = scripted.calls;
    int queueSignals = 0;
    int failedSignals = 0;
    int activeSignals = 0;
};

} // namespace orvane
