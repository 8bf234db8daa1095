/*
 * Keeps one resolver process running and exchanges lines of JSON with it: request() writes a
 * numbered line and waits, and handle() matches the reply to its waiter by that number. The first
 * request starts the process if start() has not, and after an unexpected end the next request
 * starts another. The current process, the waiting requests and the restart flag are shared
 * between threads under lock_, while completions are finished after it is released. Updates run as
 * a separate process and, when they change something, replace the resolver once no request is
 * waiting.
 */
#include "Resolver/Engine.h"

#include "Library/Log.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Worker.h"
#include "Platform/Core/ExactInteger.h"
#include "Platform/Defaults/Defaults.h"
#include "Platform/Places/Places.h"
#include "Resolver/EngineNotices.h"
#include "Resolver/EngineProcess.h"
#include "Resolver/ResolverError.h"
#include "Resolver/SpawnedChild.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThreadPool>
#include <limits>
#include <utility>

namespace orvane {
namespace {

const QString interpreterPath = QStringLiteral("python/bin/python3");
const QString serverScript = QStringLiteral("resolverd.py");
const QString updateScript = QStringLiteral("update_engine.py");
const QString javaScriptRunner = QStringLiteral("orvane-jsc");

// How long a process of an engine that goes away gets to end by itself.
constexpr std::chrono::milliseconds endGrace{500};

// The first folder with an executable interpreter wins; the scripts beside it are not checked. The
// path is made absolute so that it does not depend on the working directory.
std::optional<Engine::Paths> findEngineFolder(const QStringList& candidates) {
    for (const QString& dir : candidates) {
        const QFileInfo interpreter(dir + QLatin1Char('/') + interpreterPath);
        if (interpreter.isFile() && interpreter.isExecutable())
            return Engine::Paths{QDir(dir).absolutePath()};
    }
    return std::nullopt;
}

// Gives one line without breaks, as the line-based exchange needs: a newline inside a string is
// written as an escape. The strict handler throws on text that is not UTF-8, which ends as no
// value.
template <class Json> std::optional<QByteArray> encodeCompact(const Json& value) {
    try {
        return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::strict));
    } catch (const typename Json::exception&) {
        return std::nullopt;
    }
}

std::optional<std::int64_t> integerValue(const json::Parsed& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    return exactInteger<std::int64_t>(*it);
}

// Stateless makes a character cut off at the end an error instead of holding it for a next call.
// The decoder converts only when its result is assigned, so hasError has to be asked after text is
// filled.
std::optional<QString> strictUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::exception_ptr exitedError() {
    return std::make_exception_ptr(
        ResolverError::failed(QStringLiteral("Resolver engine exited unexpectedly")));
}

} // namespace

Engine::UpdateResult Engine::UpdateResult::fromJson(const json::ObjectReader& reader) {
    UpdateResult result;
    result.updated = reader.required<bool>("updated");
    result.version = reader.required<QString>("version");
    result.rejected = reader.optional<bool>("rejected");
    result.reason = reader.optional<QString>("reason");
    return result;
}

Engine::Setup Engine::Setup::application() {
    Setup setup;
    // The entry point keeps this variable only for the test modes.
    const QString testFolder = qEnvironmentVariable(testFolderVariable);
    // A test folder replaces the bundled engine altogether: if it holds no interpreter, there is
    // no fallback to the bundle.
    const QString resources = Places::bundleResources();
    if (!testFolder.isEmpty())
        setup.candidates.append(testFolder);
    else if (!resources.isEmpty())
        setup.candidates.append(resources + QStringLiteral("/engine"));
    setup.overlayDir = Engine::overlayDir();
    setup.home = QDir::homePath();
    try {
        setup.temporary = Places::temporary();
    } catch (const PlacesError& error) {
        Log::error(QStringLiteral("engine temporary folder: ") + QString::fromUtf8(error.what()));
        setup.temporary = QDir::tempPath();
    }
    return setup;
}

QString Engine::overlayDir() {
    static const QString dir = Places::applicationSupport() + QStringLiteral("/engine-overlay");
    return dir;
}

Engine& Engine::shared() {
    // Leaked on purpose: the engine's reader threads and the update schedule
    // may still run while static objects are destroyed at exit.
    static Engine* const instance = [] {
        // The holder keeps a shared_ptr alive for good, without which weak_from_this() would give
        // expired pointers and the handlers would drop each line.
        auto* holder = new std::shared_ptr<Engine>(create(Setup::application()));
        return holder->get();
    }();
    return *instance;
}

std::shared_ptr<Engine> Engine::create(Setup setup) {
    return std::make_shared<Engine>(Passkey{}, std::move(setup));
}

// setup_ has to be declared before the members built from it, because members are initialised in
// declaration order and the parameter has been moved from.
Engine::Engine(Passkey, Setup setup)
    : setup_(std::move(setup)), paths_(findEngineFolder(setup_.candidates)),
      clock_(setup_.clock ? setup_.clock : &Clock::system()),
      defaults_(setup_.defaults ? setup_.defaults : &Defaults::standard()),
      updaterPool_(std::make_unique<QThreadPool>()), notices_(std::make_unique<EngineNotices>()) {
    // Writing to a process that has ended then fails with an error, which request() can leave to
    // terminated(), instead of a signal that ends the application.
    ignoreBrokenPipeSignal();
    updaterPool_->setThreadPriority(QThread::LowPriority);
}

// The process handlers hold weak pointers that have expired by now, so nothing calls back into
// this object. Requests still waiting are dropped with their completions, and their callers get
// "Engine not running".
Engine::~Engine() {
    scheduleStop_.request_stop();
    std::vector<std::weak_ptr<EngineProcess>> launched;
    {
        const std::lock_guard guard(lock_);
        // Covers replaced processes that are still finishing as well as the current one. The list
        // is moved out so that terminate() runs without the lock.
        launched = std::move(launched_);
    }
    for (const auto& weak : launched)
        if (const auto process = weak.lock())
            process->terminate(endGrace);
}

std::optional<QString> Engine::version() const {
    const std::lock_guard guard(lock_);
    return version_;
}

// Needs paths_ to be set, which startLocked() checks first.
ChildCommand Engine::serverCommand() const {
    const QString dir = paths_->dir + QLatin1Char('/');
    ChildCommand command;
    command.executable = dir + interpreterPath;
    // With -I Python ignores its own environment variables and the user's packages, so the wish
    // for no bytecode files has to be given as -B too.
    command.arguments = {QStringLiteral("-I"), QStringLiteral("-B"), dir + serverScript};
    command.environment = {
        QStringLiteral("HOME=") + setup_.home,
        QStringLiteral("PATH=/usr/bin:/bin"),
        QStringLiteral("TMPDIR=") + setup_.temporary,
        QStringLiteral("PYTHONDONTWRITEBYTECODE=1"),
        QStringLiteral("ORVANE_JS_RUNTIME=") + dir + javaScriptRunner,
        QStringLiteral("ORVANE_ENGINE_OVERLAY=") + setup_.overlayDir,
    };
    command.pipeInput = true;
    return command;
}

// The overlay folder comes first and then the caller's words: a channel such as "stable", or
// "rollback". Needs paths_, like serverCommand().
ChildCommand Engine::updaterCommand(const QStringList& lastArguments) const {
    const QString dir = paths_->dir + QLatin1Char('/');
    ChildCommand command;
    command.executable = dir + interpreterPath;
    command.arguments = {QStringLiteral("-I"), QStringLiteral("-B"), dir + updateScript,
                         setup_.overlayDir};
    command.arguments += lastArguments;
    command.environment = {
        QStringLiteral("HOME=") + setup_.home,
        QStringLiteral("PATH=/usr/bin:/bin"),
        QStringLiteral("TMPDIR=") + setup_.temporary,
        QStringLiteral("ORVANE_JS_RUNTIME=") + dir + javaScriptRunner,
    };
    return command;
}

void Engine::start() {
    const std::lock_guard guard(lock_);
    startLocked();
}

// The caller holds lock_. Does nothing while a process is current, and on failure leaves proc_
// empty, so callers look at proc_ afterwards to learn whether there is an engine.
void Engine::startLocked() {
    if (proc_ || !paths_)
        return;
    // A strong pointer in the handlers would form a ring, engine to process to handlers to engine,
    // and neither would ever be destroyed.
    const std::weak_ptr<Engine> weak = weak_from_this();
    EngineProcess::Handlers handlers;
    handlers.line = [weak](EngineProcess& process, const QByteArray& line) {
        if (const auto engine = weak.lock())
            engine->handle(process, line);
    };
    handlers.errorChunk = [weak](EngineProcess&, const QByteArray& chunk) {
        if (const auto engine = weak.lock())
            engine->handleStandardError(chunk);
    };
    handlers.exited = [weak](EngineProcess& process, int status) {
        if (const auto engine = weak.lock())
            engine->terminated(process, status);
    };
    try {
        // The lock is held until proc_ is set, so a first line arriving on a reader thread waits
        // in handle() and is not mistaken for one from a replaced process.
        proc_ = EngineProcess::launch(serverCommand(), std::move(handlers));
    } catch (const SpawnError& error) {
        Log::error(QStringLiteral("engine failed to start: ") +
                   QString::fromLocal8Bit(error.what()));
        return;
    }
    // Clears out processes that are gone, so the list does not grow with each restart.
    std::erase_if(launched_, [](const std::weak_ptr<EngineProcess>& p) { return p.expired(); });
    launched_.push_back(proc_);
}

QCoro::Task<QByteArray> Engine::request(json::Value payload) {
    // Read before the payload is moved on or changed, for use in the error text at the end.
    // Payloads with a "urls" list leave it empty.
    std::optional<QString> link;
    if (payload.is_object()) {
        const auto url = payload.find("url");
        if (url != payload.end() && url->is_string())
            link = QString::fromStdString(url->get<std::string>());
    }
    // The request goes down the pipe at once, ahead of the engine's ready
    // line: the engine reads its input only once it is ready, and a process
    // that ends first fails the request. Waiting for the line here would
    // add a turn of the window's event loop, busy at launch, to the first
    // link's wait.
    QFuture<Completion::Outcome> reply;
    QByteArray line;
    std::shared_ptr<EngineProcess> process;
    {
        const std::lock_guard guard(lock_);
        startLocked();
        if (!proc_)
            throw ResolverError::toolMissing(QStringLiteral("Resolver engine"));
        // The count goes on across restarts, so a number is not handed out again to a request on a
        // newer process.
        const std::int64_t id = nextID_++;
        std::optional<QByteArray> encoded;
        if (payload.is_object()) {
            payload["id"] = id;
            encoded = encodeCompact(payload);
        }
        if (!proc_ || !encoded)
            throw ResolverError::failed(QStringLiteral("Engine not running"));
        Completion completion;
        // Taken before the completion moves into the map. The entry is in place before the line is
        // written, so even an immediate reply finds its waiter.
        reply = completion.future();
        pending_.emplace(id, std::move(completion));
        // This copy keeps the process object alive for the write, which happens outside the lock
        // so that a full pipe does not hold up the replies.
        process = proc_;
        line = std::move(*encoded);
    }
    // A failed write means the process is ending: its end fails the request.
    process->writeLine(line);
    auto answer = Completion::result(reply);
    try {
        co_return co_await answer;
    } catch (const ResolverError& error) {
        // The engine's failure is about the link asked for: the text shown
        // names that site when it cannot be reached.
        if (!link || !error.link().isEmpty())
            throw;
        throw error.about(*link);
    }
}

// Takes a line in one of two forms, the ready notice or the reply to a request, and ignores
// others. Parsing comes before the lock, so a long reply does not block new requests meanwhile.
void Engine::handle(EngineProcess& process, const QByteArray& line) {
    json::Parsed object;
    // A reply that cannot be read whole (a number out of range somewhere in a
    // video's data) still fails its request, rather than leaving its caller
    // waiting for ever.
    std::exception_ptr unreadable;
    std::optional<std::int64_t> unreadableID;
    try {
        object = json::parse(line);
    } catch (const json::DecodeError& error) {
        // The id is picked from the raw line, since there is no parsed object to ask. Without one,
        // no request can be singled out to fail.
        unreadableID = json::leadingInteger(line, "id");
        if (!unreadableID)
            return;
        unreadable = std::make_exception_ptr(
            ResolverError::failed(QStringLiteral("Unreadable reply from the resolver engine: ") +
                                  QString::fromStdString(error.problem())));
    }
    if (!unreadable && !object.is_object())
        return;

    std::unique_lock guard(lock_);
    // A process that has been replaced speaks to nobody.
    if (proc_.get() != &process)
        return;

    const auto readyKey = object.find("ready");
    if (!unreadable && readyKey != object.end() && readyKey->is_boolean() &&
        readyKey->get<bool>()) {
        const auto versionKey = object.find("version");
        // Kept so that a restart with the same version sends no change signal.
        const std::optional<QString> previous = version_;
        version_ = versionKey != object.end() && versionKey->is_string()
                       ? std::optional(QString::fromStdString(versionKey->get<std::string>()))
                       : std::nullopt;
        const std::optional<QString> version = version_;
        // Released before the signal, since a receiver that calls version() takes the same lock.
        guard.unlock();
        if (version != previous)
            emit notices_->versionChanged();
        Log::info(QStringLiteral("engine ready, yt-dlp ") + version.value_or(QStringLiteral("?")));
        return;
    }

    const std::optional<std::int64_t> id = unreadable ? unreadableID : integerValue(object, "id");
    if (!id)
        return;
    const auto entry = pending_.find(*id);
    if (entry == pending_.end())
        return;
    // Taken out of the map under the lock, so this request can be completed only once even if the
    // process ends at the same moment.
    Completion completion = std::move(entry->second);
    pending_.erase(entry);
    // Decided while the map is still locked. If another request slips in before restart() runs,
    // restart() sees it and postpones itself again.
    const bool restartDue = restartWhenIdle_ && pending_.empty();
    guard.unlock();

    if (unreadable) {
        completion.fail(unreadable);
        if (restartDue)
            restart();
        return;
    }

    if (const auto ms = integerValue(object, "ms"))
        Log::info(QStringLiteral("engine request %1 took %2 ms").arg(*id).arg(*ms));

    const auto ok = object.find("ok");
    const auto result = object.find("result");
    std::optional<QByteArray> bytes;
    // Success needs both a true "ok" and a "result". A reply with "ok" but no result fails with
    // the general message, as does a result that cannot be encoded again.
    if (ok != object.end() && ok->is_boolean() && ok->get<bool>() && result != object.end())
        bytes = encodeCompact(*result);
    if (bytes) {
        completion.succeed(std::move(*bytes));
    } else {
        const auto error = object.find("error");
        const QString message = error != object.end() && error->is_string()
                                    ? QString::fromStdString(error->get<std::string>())
                                    : QStringLiteral("Resolver error");
        completion.fail(std::make_exception_ptr(ResolverError::failed(message)));
    }
    if (restartDue)
        restart();
}

void Engine::handleStandardError(const QByteArray& chunk) {
    // The chunk's own closing line break says nothing; breaks inside it are
    // kept (the log shows them escaped) so no engine text can pose as a line.
    QByteArrayView text(chunk);
    // "text\r\n" loses two characters and "text\n" one; only the last break goes.
    if (text.endsWith('\n'))
        text.chop(text.endsWith("\r\n") ? 2 : 1);
    if (const auto decoded = strictUtf8(text.toByteArray()))
        Log::info(QStringLiteral("engine stderr: ") + *decoded);
}

void Engine::terminated(EngineProcess& process, int status) {
    std::map<std::int64_t, Completion> pending;
    {
        const std::lock_guard guard(lock_);
        // The end of a process that restart() replaced changes nothing.
        if (proc_.get() != &process)
            return;
        // Clearing proc_ is what lets the next request start a new process.
        proc_.reset();
        // The next process starts from the current files anyway.
        restartWhenIdle_ = false;
        // The map is emptied under the lock and its requests failed after it, so a caller that
        // reacts by asking again does not meet a held lock.
        pending = std::exchange(pending_, {});
    }
    Log::error(QStringLiteral("engine exited (%1)").arg(status));
    for (auto& [id, completion] : pending)
        completion.fail(exitedError());
}

void Engine::restart() {
    std::shared_ptr<EngineProcess> old;
    {
        const std::lock_guard guard(lock_);
        // Replacing the process now would lose the replies still due, so the wish is noted and
        // handle() carries it out after the last of them.
        if (!pending_.empty()) {
            restartWhenIdle_ = true;
            return;
        }
        restartWhenIdle_ = false;
        // proc_ has to be empty before startLocked(), which returns at once while a process is
        // current. If the new start fails, the next request tries again.
        old = std::exchange(proc_, nullptr);
        startLocked();
    }
    // Not signalled: the old process ends at the end of its input, and its
    // end is ignored since it is no longer the current one.
    if (old)
        old->closeInput();
}

// Leaves proc_ in place, so the end of this process still counts as the current one's and
// terminated() fails whatever is waiting.
void Engine::stop() {
    std::shared_ptr<EngineProcess> process;
    {
        const std::lock_guard guard(lock_);
        process = proc_;
    }
    if (process)
        process->closeInput();
}

QCoro::Task<QByteArray> Engine::runUpdater(QStringList lastArguments, QString failureText) {
    if (!paths_)
        throw ResolverError::toolMissing(QStringLiteral("Resolver engine"));
    const ChildCommand command = updaterCommand(lastArguments);
    // The updater runs to its end on the low-priority pool, so the awaiting thread stays free. The
    // command is copied into the job.
    auto run = runOnWorker([command] { return runToEnd(command); }, updaterPool_.get());
    const ChildOutcome outcome = co_await run;
    if (outcome.status != 0)
        throw ResolverError::failed(failureText);
    co_return outcome.output;
}

QCoro::Task<Engine::UpdateResult> Engine::update(QString channel) {
    auto run = runUpdater({channel}, QStringLiteral("Engine update failed"));
    const QByteArray output = co_await run;
    UpdateResult result = json::decode<UpdateResult>(output);
    Log::info(QStringLiteral("engine update \u2192 %1 (updated=%2 rejected=%3)")
                  .arg(result.version, QString::number(result.updated ? 1 : 0),
                       QString::number(result.rejected.value_or(false) ? 1 : 0)));
    // Without a change the running process is kept. With one, the restart may be postponed, so the
    // result can be returned while the old engine still serves requests.
    if (result.updated)
        restart();
    co_return result;
}

// A missing engine folder gives false, while an updater that ends with an error status throws.
// Output that cannot be read, or lacks a true "rolledBack", also counts as not rolled back.
QCoro::Task<bool> Engine::rollback() {
    if (!paths_)
        co_return false;
    auto run = runUpdater({QStringLiteral("rollback")}, QStringLiteral("Engine updater failed"));
    const QByteArray output = co_await run;
    bool rolledBack = false;
    try {
        const json::Parsed reply = json::parse(output);
        if (reply.is_object()) {
            const auto value = reply.find("rolledBack");
            rolledBack = value != reply.end() && value->is_boolean() && value->get<bool>();
        }
    } catch (const json::DecodeError&) {
    }
    Log::info(QStringLiteral("engine rollback \u2192 ") +
              strictUtf8(output).value_or(QStringLiteral("?")));
    if (rolledBack)
        restart();
    co_return rolledBack;
}

void Engine::scheduleUpdates() {
    if (!paths_)
        return;
    // Posted, not started inline: the caller may be inside its own start-up.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [engine = weak_from_this(), clock = clock_, defaults = defaults_,
         stop = scheduleStop_.get_token()] { runUpdateSchedule(engine, clock, defaults, stop); },
        Qt::QueuedConnection);
}

QCoro::Task<> Engine::runUpdateSchedule(std::weak_ptr<Engine> engine, Clock* clock,
                                        Defaults* defaults, std::stop_token stop) {
    const QString key = QString::fromLatin1(lastUpdateCheckKey);
    // Stands for a check that never took place, so a missing entry counts as long overdue.
    const Date distantPast = Date::fromReferenceSeconds(-63113904000.0);
    auto firstWait = clock->sleep(firstUpdateCheckDelay, stop);
    co_await firstWait;
    for (;;) {
        // An engine that went away ends the schedule; nothing else does.
        if (stop.stop_requested())
            co_return;
        const Date last = defaults->lookup<Date>(key).valueOr(distantPast);
        if (clock->now().secondsSince(last) > updateCheckAge) {
            // Held only for the length of the check: the engine cannot vanish during its own
            // update, and it is let go again before the next sleep.
            const std::shared_ptr<Engine> self = engine.lock();
            if (!self)
                co_return;
            bool finished = false;
            try {
                auto check = self->update(QStringLiteral("stable"));
                co_await check;
                finished = true;
            } catch (...) {
                // Not reported: the next hourly wake-up tries again.
            }
            if (stop.stop_requested())
                co_return;
            // The time is stored also when the check found nothing new. After a failure the old
            // date stays, which keeps the check due.
            if (finished)
                defaults->set(key, clock->now());
        }
        // An ended or interrupted sleep leads back to the top of the loop, where a stop request is
        // looked at before anything else.
        auto wait = clock->sleep(updateCheckInterval, stop);
        co_await wait;
    }
}

} // namespace orvane
