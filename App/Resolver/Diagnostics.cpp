/*
 * Gathers facts about the application, the machine and the engine, and lays them out as plain
 * text. The work is split in two: collect() reads the live sources into Facts, and compose() turns
 * Facts into lines without touching any source. The system readers take file contents rather than
 * paths, so they work on any text given to them. A source that cannot be read leaves an empty text
 * or a placeholder and does not stop the rest.
 */
#include "Resolver/Diagnostics.h"

#include "Library/Log.h"
#include "Platform/Json/Json.h"
#include "Platform/Places/BundleInfo.h"
#include "Platform/Places/Places.h"
#include "Posix/Sandbox.h"
#include "Resolver/Engine.h"
#include "Resolver/ResolverSettings.h"

#include <QFile>
#include <QRegularExpression>
#include <sys/utsname.h>

namespace orvane {
namespace {

// A file that cannot be opened reads as empty, which the parsers below treat like a file without
// the wanted entry.
QString readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// "KEY=value" with the value optionally in double quotes, as os-release has it.
std::optional<QString> osReleaseValue(const QString& text, const QString& key) {
    // The multiline option lets ^ and $ match at each line, and the anchor keeps a search for NAME
    // from matching inside PRETTY_NAME.
    const QRegularExpression line(QStringLiteral("^") + QRegularExpression::escape(key) +
                                      QStringLiteral("=(.*)$"),
                                  QRegularExpression::MultilineOption);
    const auto match = line.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QString value = match.captured(1).trimmed();
    // The length check keeps a lone quote mark from counting as both the opening and the closing
    // one. Either kind of quote is removed, but only as a matching pair.
    if (value.size() >= 2 &&
        (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    // Done after the outer quotes are gone, so "Foo \"Bar\"" ends as Foo "Bar".
    value.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    return value;
}

QString kernelRelease() {
    utsname name{};
    if (::uname(&name) != 0)
        return {};
    return QString::fromLocal8Bit(name.sysname) + QLatin1Char(' ') +
           QString::fromLocal8Bit(name.release);
}

// The bundle's identity file stands in for the information dictionary.
void readBundleVersions(Diagnostics::Facts& facts) {
    // Without an identity file the facts keep the "?" they were created with.
    const std::optional<json::Value> info = BundleInfo::read(Places::bundleRoot());
    if (!info)
        return;
    // A value that is not text (a build number written as a number) is
    // shown as written.
    auto text = [&info](const char* key) -> std::optional<QString> {
        const auto it = info->find(key);
        if (it == info->end() || it->is_null())
            return std::nullopt;
        if (it->is_string())
            return QString::fromStdString(it->get<std::string>());
        // A build written as the number 42 gives the text 42.
        return QString::fromStdString(it->dump());
    };
    facts.shortVersion = text("shortVersion").value_or(QStringLiteral("?"));
    facts.build = text("build").value_or(QStringLiteral("?"));
}

} // namespace

// An empty PRETTY_NAME counts as missing. With NAME=Foo and VERSION="1 (Bar)" the result is then
// "Foo 1 (Bar)", and an empty text gives "Linux".
QString Diagnostics::systemName(const QString& osReleaseText) {
    if (auto pretty = osReleaseValue(osReleaseText, QStringLiteral("PRETTY_NAME"));
        pretty && !pretty->isEmpty())
        return *pretty;
    const QString name =
        osReleaseValue(osReleaseText, QStringLiteral("NAME")).value_or(QStringLiteral("Linux"));
    const QString version =
        osReleaseValue(osReleaseText, QStringLiteral("VERSION")).value_or(QString());
    return version.isEmpty() ? name : name + QLatin1Char(' ') + version;
}

// Takes the first matching line in the text, whichever of the three labels it has, so a processor
// listed once per core is named once.
QString Diagnostics::processorName(const QString& cpuinfoText) {
    static const QRegularExpression modelName(
        QStringLiteral("^(?:model name|Hardware|Processor)\\s*:\\s*(.+)$"),
        QRegularExpression::MultilineOption);
    const auto match = modelName.match(cpuinfoText);
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

QString Diagnostics::memoryText(const QString& meminfoText) {
    static const QRegularExpression total(QStringLiteral("^MemTotal:\\s*(\\d+)\\s*kB"),
                                          QRegularExpression::MultilineOption);
    const auto match = total.match(meminfoText);
    if (!match.hasMatch())
        return {};
    // The kernel counts in units of 1024 bytes, so two divisions by 1024 lead to gigabytes:
    // 16252928 kB / 1048576 is 15.5.
    const double gigabytes = match.captured(1).toDouble() / (1024.0 * 1024.0);
    return QString::number(gigabytes, 'f', 1) + QStringLiteral(" GB memory");
}

Diagnostics::Facts Diagnostics::collect(const Engine& engine) {
    Facts facts;
    readBundleVersions(facts);
    facts.system = systemName(readText(QStringLiteral("/etc/os-release")));
    // Added only when known, so that the system line does not end in a bare separator.
    const QString kernel = kernelRelease();
    if (!kernel.isEmpty())
        facts.system += QStringLiteral(" \u00b7 ") + kernel;
    facts.processor = processorName(readText(QStringLiteral("/proc/cpuinfo")));
    facts.memory = memoryText(readText(QStringLiteral("/proc/meminfo")));
    facts.engineVersion = engine.version();
    // Tells whether an engine folder was found, not whether a process runs: an engine that is
    // present but has not reported ready has no version and is not missing.
    facts.engineMissing = !engine.paths().has_value();
    facts.forceDASH = ResolverSettings::forceDASH();
    // The transcoding service confines itself and its tasks with what the
    // kernel offers, so the kernel's answer is the one it acts on.
    facts.sandboxABI = posix::landlockABI();
    // The log hands out its two values one after the other. Last error
    // first: an error logged in between then shows in the tail while the
    // previous one is still named the last, as when the text is taken in
    // the middle of logging an error.
    facts.lastError = Log::lastErrorLine();
    facts.tail = Log::tail();
    return facts;
}

// Depends on nothing but its argument, so the same facts give the same text.
QString Diagnostics::compose(const Facts& facts) {
    const QString separator = QStringLiteral(" \u00b7 ");
    QString platform = facts.system;
    if (!facts.processor.isEmpty())
        platform += separator + facts.processor;
    if (!facts.memory.isEmpty())
        platform += separator + facts.memory;

    QString engine = QStringLiteral("Engine: yt-dlp ") +
                     facts.engineVersion.value_or(QStringLiteral("not started"));
    if (facts.engineMissing)
        engine += QStringLiteral(" (missing)");

    // One entry is one line of the text. The empty string makes the blank line ahead of the log,
    // and the log's own lines follow the last entry.
    QStringList lines{
        QStringLiteral("Orvane ") + facts.shortVersion + QStringLiteral(" (") + facts.build +
            QLatin1Char(')'),
        platform,
        engine,
        QStringLiteral("DASH fallback forced: ") +
            (facts.forceDASH ? QStringLiteral("true") : QStringLiteral("false")),
        facts.sandboxABI > 0
            ? QStringLiteral("sandbox: landlock ABI ") + QString::number(facts.sandboxABI)
            : QStringLiteral("sandbox: none (kernel without Landlock)"),
        QStringLiteral("Last error: ") + facts.lastError.value_or(QStringLiteral("none")),
        QString(),
        QStringLiteral("Recent log:"),
    };
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + facts.tail.join(QLatin1Char('\n'));
}

QString Diagnostics::text(const Engine& engine) {
    return compose(collect(engine));
}

QString Diagnostics::text() {
    return text(Engine::shared());
}

} // namespace orvane
