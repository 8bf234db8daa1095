/*
 * Runs a page scan in a helper process and turns what comes back into a Page or a NavigationError.
 * scan() launches the helper, has a worker send it the request, then suspends until the exit
 * handler finishes the future in the shared Run; only then is the reply decoded. The process
 * handlers hold the Run themselves, so it outlives a scanner destroyed mid-scan. canonical()
 * stands apart: it derives the key under which two links count as the same.
 */
#include "Resolver/PageScanner/PageScanner.h"

#include "Models/VideoID.h"
#include "Platform/Json/JsonCore.h"
#include "Platform/Places/Places.h"
#include "Resolver/EngineProcess.h"
#include "Resolver/PageScanner/NavigationError.h"
#include "Resolver/PageScanner/ScanWire.h"

#include <QCoroFuture>
#include <QHashFunctions>
#include <QPointer>
#include <QProcessEnvironment>
#include <QPromise>
#include <QStringList>
#include <QTimer>
#include <QtConcurrent>
#include <chrono>
#include <cmath>
#include <mutex>
#include <stdexcept>

namespace orvane {

namespace {

bool isTrackingItem(const QString& name) {
    return name.startsWith(QLatin1String("utm_")) || name == QLatin1String("ref") ||
           name == QLatin1String("fbclid") || name == QLatin1String("gclid");
}

// The longest a helper may take before it is ended: its load, its two
// script evaluations (each bounded by the time-out), the settle time, and
// room for the engine's own start on a busy machine.
std::chrono::milliseconds longestRun(double settle, double timeout) {
    constexpr double startAllowance = 20;
    constexpr double longest = 24 * 60 * 60;
    // With a settle time of 2.5 and a time-out of 25 this is 2.5 + 75 + 20 = 97.5, so 97500 ms.
    // The cap of one day keeps a huge time-out from overflowing the conversion to whole
    // milliseconds.
    const double total = std::min(settle + 3 * timeout + startAllowance, longest);
    return std::chrono::milliseconds(static_cast<qint64>(std::ceil(total * 1000)));
}

// A time the helper accepts: finite and not negative (none is no wait).
double seconds(double value) {
    // NaN, infinities and negative values become 0, because the helper's decodeRequest() refuses a
    // request that carries them.
    return std::isfinite(value) ? std::max(value, 0.0) : 0;
}

// The user's environment, less the display: the helper shows nothing, so it
// draws off-screen, talks to no display server and asks for no GPU.
QStringList helperEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString flags = environment.value(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                       flags + QStringLiteral(" --disable-gpu"));
    return environment.toStringList();
}

} // namespace

// What the helper's reader thread hands to the scan: the first line the
// helper wrote and how it ended.
struct PageScanner::Run {
    std::mutex lock;
    QByteArray reply;
    qsizetype received = 0;
    bool oversized = false;
    bool overran = false;
    int status = -1;
    QPromise<void> ended;
};

PageScanner::PageScanner(QString helper) : helper_(std::move(helper)) {}

PageScanner::~PageScanner() {
    // The scan waiting for this helper resumes once it has ended and finds
    // its scanner gone.
    if (process_)
        process_->terminate(std::chrono::milliseconds(0));
}

QString PageScanner::bundledHelper() {
    const QString root = Places::bundleRoot();
    // An empty root gives an empty path, which scan() reports as a helper that could not start;
    // joining anyway would name a program at the file system's root.
    return root.isEmpty() ? QString() : root + QStringLiteral("/libexec/orvane-pagescan");
}

bool PageScanner::isScannable(const QUrl& url) {
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           (scheme == QLatin1String("file") && url.isLocalFile());
}

QCoro::Task<PageScanner::Page> PageScanner::scan(QUrl url, double settle, double timeout) {
    // process_ is set from launch until the helper's exit has been handled, so it doubles as the
    // busy mark.
    if (process_)
        throw std::logic_error("PageScanner scans one page at a time");
    if (!isScannable(url))
        throw NavigationError::unsupportedScheme(url);
    const QPointer<PageScanner> self(this);

    auto run = std::make_shared<Run>();
    run->ended.start();
    QFuture<void> ended = run->ended.future();
    EngineProcess::Handlers handlers;
    handlers.line = [run](EngineProcess& process, const QByteArray& line) {
        const std::lock_guard guard(run->lock);
        run->received += line.size();
        if (run->received > ScanWire::longestReply) {
            run->oversized = true;
            process.terminate(std::chrono::milliseconds(0));
        } else if (run->reply.isEmpty()) {
            run->reply = line;
        }
    };
    // The engine's own messages are of no use to the user.
    handlers.errorChunk = [](EngineProcess&, const QByteArray&) {};
    handlers.exited = [run](EngineProcess&, int status) {
        {
            // The status is stored and the lock released before the future finishes, so a scan
            // woken by it finds the status set and the lock free.
            const std::lock_guard guard(run->lock);
            run->status = status;
        }
        run->ended.finish();
    };

    ChildCommand command;
    command.executable = helper_;
    command.environment = helperEnvironment();
    try {
        if (helper_.isEmpty())
            throw SpawnError("the scan helper is not in the bundle");
        process_ = EngineProcess::launch(command, std::move(handlers));
    } catch (const SpawnError& error) {
        throw NavigationError(NavigationError::Domain::internal, 0, QString::fromUtf8(error.what()),
                              url);
    }
    // A long address could fill the pipe before the helper reads it.
    (void)QtConcurrent::run(
        [process = process_,
         request = ScanWire::encodeRequest({url, seconds(settle), seconds(timeout)})] {
            process->writeLine(request);
            // The helper reads up to the end of its input before it decodes, so without this close
            // it would wait until the overrun timer ends it.
            process->closeInput();
        });
    // The timer is not cancelled when a scan ends early. Its weak pointers keep nothing alive and
    // name this scan's own run and process, so a late firing cannot hit a later scan.
    QTimer::singleShot(longestRun(settle, timeout), this,
                       [weakRun = std::weak_ptr<Run>(run),
                        weakProcess = std::weak_ptr<EngineProcess>(process_)] {
                           const auto overrun = weakRun.lock();
                           const auto process = weakProcess.lock();
                           if (!overrun || !process)
                               return;
                           {
                               const std::lock_guard guard(overrun->lock);
                               overrun->overran = true;
                           }
                           process->terminate(std::chrono::milliseconds(0));
                       });

    co_await ended;
    // Nothing of the scanner may be touched before this check, process_ included; url is still
    // valid because it lives in the coroutine's frame.
    if (!self)
        throw NavigationError::aborted(url);
    // Cleared ahead of the throws below, so the scanner can be used again after a failed scan.
    process_.reset();

    const std::lock_guard guard(run->lock);
    // A reply counts only with exit status 0: the helper exits 1 when it could not write the reply
    // and 2 when it could not read the request.
    if (run->status != 0 || run->oversized || run->overran || run->reply.isEmpty())
        throw NavigationError::contentProcessEnded(url);
    ScanWire::Reply reply = [&] {
        try {
            return ScanWire::decodeReply(run->reply);
        } catch (const json::DecodeError&) {
            throw NavigationError::contentProcessEnded(url);
        }
    }();
    if (NavigationError* failure = std::get_if<NavigationError>(&reply))
        throw *failure;
    co_return std::get<Page>(std::move(reply));
}

QString PageScanner::canonical(const QString& text) {
    if (const std::optional<QString> id = VideoID::from(text))
        return QStringLiteral("yt:") + *id;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return text;
    url.setFragment(QString());
    if (url.hasQuery()) {
        const QString query = url.query(QUrl::FullyEncoded);
        QStringList kept;
        bool removed = false;
        if (!query.isEmpty()) {
            for (const QString& item : query.split(QLatin1Char('&'))) {
                // The name is decoded before the test, so utm%5Fsource=1 is recognised as well; a
                // kept item stays in its encoded form.
                const QString name =
                    QUrl::fromPercentEncoding(item.section(QLatin1Char('='), 0, 0).toUtf8());
                if (isTrackingItem(name))
                    removed = true;
                else
                    kept.append(item);
            }
        }
        // From id=7&utm_source=x only id=7 is left and is written back. When every item goes, a
        // null query drops the question mark too; when no item was a tracking one, the query stays
        // as it was, its order included.
        if (kept.isEmpty())
            url.setQuery(QString());
        else if (removed)
            url.setQuery(kept.join(QLatin1Char('&')), QUrl::StrictMode);
    }
    const QString key = url.toString(QUrl::FullyEncoded);
    return key.isEmpty() ? text : key;
}

size_t qHash(const PageScanner::Link& link, size_t seed) {
    // Presence is hashed beside the value because equality tells a missing text from an empty one.
    return qHashMulti(seed, link.url, link.text.has_value(), link.text.value_or(QString()),
                      link.image.has_value(), link.image.value_or(QString()));
}

} // namespace orvane
