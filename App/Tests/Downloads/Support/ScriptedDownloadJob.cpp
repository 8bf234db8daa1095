/*
 * Stands in for a download with a coroutine that stops halfway until it is told how to finish. run
 * records a Call, shows it as active in the manager and suspends; end stores the outcome in that
 * Call and resumes run on the caller's stack. From there run either throws the error or writes the
 * file and then records it in the library. A cancelled job handle takes the same way through end.
 */
#include "ScriptedDownloadJob.h"

#include "Library/Library.h"
#include "Platform/Async/Clock.h"
#include "Trelix/Job.h"
#include "Trelix/JobStatusListener.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <gtest/gtest.h>
#include <stdexcept>
#include <utility>

namespace orvane {
namespace {

// Does not suspend if the call has already ended, since nobody would resume it then.
struct Ending {
    ScriptedDownloadJob::Call& call;
    bool await_ready() const noexcept { return call.ended; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { call.waiter = waiter; }
    void await_resume() const noexcept {}
};

// A function apart from the coroutine because ASSERT_TRUE contains a plain return.
void writeDownloadedFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write("downloaded");
}

} // namespace

ScriptedDownloadJob::ScriptedDownloadJob(Clock& clock, PathFor pathFor, std::int64_t recordedBytes)
    : clock_(clock), pathFor_(std::move(pathFor)), recordedBytes_(recordedBytes) {}

QCoro::Task<QString> ScriptedDownloadJob::run(Downloads& downloads, Library& library, QString id,
                                              Downloads::Quality quality) {
    auto call = std::make_shared<Call>();
    call->id = id;
    call->quality = quality;
    calls.push_back(call);
    const QPointer<Downloads> manager(&downloads);
    manager->forgetCancel(id);
    auto handle = trelix::Job::create(
        "00000000-0000-4000-8000-000000000000",
        std::make_shared<trelix::JobStatusListener>(std::nullopt), [this, call](const auto&) {
            // Queued, so the coroutine resumes from the event loop and not inside the cancelling
            // call.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [this, call] { end(*call, "cancelled"); },
                Qt::QueuedConnection);
        });
    manager->setActive(id, Downloads::Active{0, std::nullopt, handle, quality, nullptr});
    co_await Ending{*call};
    // The manager may be destroyed while the job waits; QPointer is null then.
    if (manager)
        manager->removeActive(id);
    if (call->error)
        throw std::runtime_error(*call->error);
    const QString path = pathFor_(id);
    writeDownloadedFile(path);
    library.update(id, true, [&](LibraryEntry& e) {
        e.download = DownloadInfo{path, quality, recordedBytes_, clock_.now()};
    });
    co_return path;
}

void ScriptedDownloadJob::end(Call& call, std::optional<std::string> error) {
    // The first ending wins, so a late cancellation changes nothing.
    if (call.ended)
        return;
    call.ended = true;
    call.error = std::move(error);
    // The handle is cleared before resuming, so it cannot be resumed twice.
    if (auto waiter = std::exchange(call.waiter, {}))
        waiter.resume();
}

} // namespace orvane
