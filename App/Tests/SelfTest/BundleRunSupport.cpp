/*
 * Runs the built application as a child process and gathers what it printed, how it ended and
 * which data root it made. The root is found by comparing the self-test folders before and after
 * the run. Fingerprints taken around a run show whether it changed, added or removed files in the
 * user's places.
 */
#include "BundleRunSupport.h"

#include "ChildProcess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace orvane::bundlerun {

QString place(const char* variable, const QString& fallback) {
    // A variable that is set but empty counts as unset.
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? QDir::homePath() + fallback : value;
}

void write(const QString& path, const QByteArray& data) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

bool startsWith(const std::string& line, const std::string& prefix) {
    // Searching backwards from position 0 tests only the start of the line; an empty prefix
    // matches every line.
    return line.rfind(prefix, 0) == 0;
}

std::map<QString, Fingerprint> fingerprints(const QStringList& folders) {
    std::map<QString, Fingerprint> all;
    for (const QString& folder : folders) {
        // Hidden and system entries are asked for as well, so dot files and broken links are
        // listed too.
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The self-test roots lie inside the cache folder, so a run's own files would
            // otherwise show up as changes to the user's places.
            if (path.contains(QStringLiteral("/Orvane/tmp/selftest-")))
                continue;
            QFile file(path);
            Fingerprint print;
            // A file that cannot be opened keeps an empty digest but still gets an entry.
            if (file.open(QIODevice::ReadOnly))
                print.digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
            struct stat info {};
            // lstat reads the time of a link itself, while the digest above comes from the file it
            // points to. Seconds and nanoseconds join into one number: 2 s and 5 ns give
            // 2000000005.
            if (::lstat(QFile::encodeName(path).constData(), &info) == 0)
                print.modified = info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
            all[path] = print;
        }
    }
    return all;
}

std::string RunOutcome::all() const {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

std::string RunOutcome::find(const std::string& prefix) const {
    for (const std::string& line : lines)
        if (startsWith(line, prefix))
            return line;
    return {};
}

std::vector<std::string> RunOutcome::every(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (startsWith(line, prefix))
            found.push_back(line);
    return found;
}

QByteArray RunOutcome::library() const {
    QFile file(root + "/data/Orvane/library.json");
    // A missing or unreadable library gives empty bytes, so callers check for that before they
    // search it.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

RunOutcome run(const std::vector<std::string>& command, std::chrono::seconds lineTimeout) {
    const QDir roots(place("XDG_CACHE_HOME", "/.cache") + "/Orvane/tmp");
    // This list must be taken before the child starts, or the new root could pass for an earlier
    // one.
    const QStringList earlier = roots.entryList({"selftest-*"}, QDir::Dirs);
    fixtures::ChildProcess app(command);
    RunOutcome outcome;
    while (const std::optional<std::string> line = app.readLine(lineTimeout))
        outcome.lines.push_back(*line);
    // The output ends as the run ends; a run that fell silent instead is
    // stopped rather than waited for.
    for (int i = 0; i < 200 && !app.hasExited(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    outcome.status = app.hasExited() ? app.wait() : app.stop();
    // Without a new folder the root stays empty; with several, the last one listed is kept.
    for (const QString& made : roots.entryList({"selftest-*"}, QDir::Dirs))
        if (!earlier.contains(made))
            outcome.root = roots.filePath(made);
    return outcome;
}

} // namespace orvane::bundlerun
