/*
 * Turns each message into one escaped line, sends it to syslog and keeps it, stamped, in a bounded
 * in-memory tail. Both info and error escape first, so the system log, the tail and the mirror get
 * the same harmless text. The tail and the last error share one process-wide state behind a mutex,
 * and readers get copies. Mirroring to standard error is decided once from the process's own
 * arguments.
 */
#include "Library/Log.h"

#include <QDateTime>
#include <QFile>
#include <deque>
#include <mutex>
#include <syslog.h>
#include <unistd.h>

namespace orvane {
namespace {

// lock guards both other fields; hold it for every read or write of them.
struct LogState {
    std::mutex lock;
    std::deque<QString> tail;
    std::optional<QString> lastErrorLine;
};

LogState& state() {
    // Built on first use; C++ makes that initialization thread-safe, so logging needs no setup
    // call.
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
    // The message goes in as an argument, not as the format, so a percent sign in it is printed as
    // it is.
    syslog(priority, "[app.orvane.app:app] %s", message.toUtf8().constData());
}

bool processArgumentsAskForMirror() {
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return false;
    // The kernel separates the arguments with NUL bytes, so the comparison below matches whole
    // arguments only.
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

void appendHex(QString& out, char16_t unit, int digits) {
    // Padding keeps the width fixed, so the escape's end is clear: unit 7 with two digits gives
    // 07, and 0x1B gives 1B.
    out += QString::number(unit, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

// The C0 and C1 controls and DEL (line ends, terminal sequences), the
// Unicode line and paragraph separators, which some readers take as line
// ends, and the bidirectional overrides and isolates, which make a line read
// differently from what it holds.
bool breaksOrSteers(char16_t unit) {
    return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F) || unit == 0x2028 || unit == 0x2029 ||
           (unit >= 0x202A && unit <= 0x202E) || (unit >= 0x2066 && unit <= 0x2069);
}

} // namespace

QString Log::escaped(const QString& message) {
    QString out;
    out.reserve(message.size());
    for (const QChar c : message) {
        const char16_t unit = c.unicode();
        switch (unit) {
        // Escaping the backslash itself keeps a typed \n distinct from a real line feed: the first
        // becomes \\n, the second \n.
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (!breaksOrSteers(unit)) {
                out += c;
            } else if (unit <= 0xFF) {
                out += QLatin1String("\\x");
                appendHex(out, unit, 2);
            } else {
                out += QLatin1String("\\u");
                appendHex(out, unit, 4);
            }
        }
    }
    return out;
}

namespace {

void remember(const QString& text) {
    const QString line = Log::stamp() + QLatin1Char(' ') + text;
    if (mirrorToStderr()) {
        const QByteArray bytes = QByteArrayLiteral("LOG ") + line.toUtf8() + '\n';
        // One write, so lines of different threads do not interleave.
        [[maybe_unused]] const auto written =
            ::write(STDERR_FILENO, bytes.constData(), bytes.size());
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
    const QString line = escaped(message);
    writeSystemLog(LOG_INFO, line);
    remember(line);
}

void Log::error(const QString& message) {
    const QString line = escaped(message);
    writeSystemLog(LOG_ERR, line);
    // remember takes and releases the lock itself. The guard below must come after it, since
    // std::mutex is not recursive and calling it with the lock held would deadlock.
    remember(QStringLiteral("ERROR ") + line);
    LogState& s = state();
    const std::lock_guard guard(s.lock);
    s.lastErrorLine = line;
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
