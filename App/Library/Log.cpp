#include "Library/Log.h"

#include <QDateTime>
#include <QFile>

#include <syslog.h>
#include <unistd.h>

#include <deque>
#include <mutex>

namespace orvane {
namespace {

struct LogState {
    std::mutex lock;
    std::deque<QString> tail;
    std::optional<QString> lastErrorLine;
};

LogState& state() {
    static LogState s;
    return s;
}

// The system log keeps subsystem and category in each message, since
// syslog(3) has no fields for them.
void openSystemLog() {
    static std::once_flag once;
    std::call_once(once, [] { openlog("orvane", LOG_PID, LOG_USER); });
}

void writeSystemLog(int priority, const QString& message) {
    openSystemLog();
    syslog(priority, "[app.orvane.app:app] %s", message.toUtf8().constData());
}

bool processArgumentsAskForMirror() {
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> arguments = cmdline.readAll().split('\0');
    for (const QByteArray& argument : arguments)
        if (argument == "--selftest" || argument == "--uitour")
            return true;
    return false;
}

bool mirrorToStderr() {
    static const bool mirror = processArgumentsAskForMirror();
    return mirror;
}

void remember(const QString& text) {
    const QString line = Log::stamp() + QLatin1Char(' ') + text;
    if (mirrorToStderr()) {
        const QByteArray bytes = QByteArrayLiteral("LOG ") + line.toUtf8() + '\n';
        // One write, so lines of different threads do not interleave.
        [[maybe_unused]] const auto written = ::write(STDERR_FILENO, bytes.constData(), bytes.size());
    }
    LogState& s = state();
    const std::lock_guard guard(s.lock);
    s.tail.push_back(line);
    while (s.tail.size() > static_cast<std::size_t>(Log::tailLimit))
        s.tail.pop_front();
}

} // namespace

QString Log::stamp() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("HH:mm:ss"));
}

void Log::info(const QString& message) {
    writeSystemLog(LOG_INFO, message);
    remember(message);
}

void Log::error(const QString& message) {
    writeSystemLog(LOG_ERR, message);
    remember(QStringLiteral("ERROR ") + message);
    LogState& s = state();
    const std::lock_guard guard(s.lock);
    s.lastErrorLine = message;
}

QStringList Log::tail() {
    LogState& s = state();
    const std::lock_guard guard(s.lock);
    return QStringList(s.tail.begin(), s.tail.end());
}

std::optional<QString> Log::lastErrorLine() {
    LogState& s = state();
    const std::lock_guard guard(s.lock);
    return s.lastErrorLine;
}

} // namespace orvane
