/*
 * Holds the steps around a stream copy: preparing and clearing files, describing the conversion
 * and picking messages from ffmpeg's log. A copy can be written under a hidden random name:
 * createPartialBeside() makes the file, then movePartial() renames it onto its target or
 * discardPartial() drops it. A mutex-guarded set shared by the whole process records those names,
 * and removePartials() passes over them when it sweeps a folder.
 */
#include "Downloads/RemuxSteps.h"

#include "Downloads/DownloadNames.h"
#include "Models/VideoKey.h"
#include "Platform/Http/HttpClient.h"
#include "Trelix/AudioSettings.h"
#include "Trelix/Container.h"
#include "Trelix/Output.h"
#include "Trelix/StreamMap.h"
#include "Trelix/VideoSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>

namespace orvane::RemuxSteps {

// isFile() follows links, so a dangling link is caught only by isSymLink(). Removing a link leaves
// its target alone, and a real folder is left as it is.
void removeFile(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink() || info.isFile())
        QFile::remove(path);
}

// Links are tested first: a link to a folder also answers isDir(), and a recursive removal would
// then empty the folder it points to.
void removeFolder(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink() || info.isFile())
        QFile::remove(path);
    else if (info.isDir())
        QDir(path).removeRecursively();
}

// Missing parents get ordinary permissions; only the last folder is limited to its owner.
void makeFreshFolder(const QString& path) {
    removeFolder(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// O_EXCL fails on any existing name, a link included, so true means that this call made the file.
bool createEmpty(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd =
        ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

namespace {

// The hidden copies this process's jobs are writing, by file name (each
// name is random, so one folder's names say nothing of another's). The
// folder is shared by every job of the process and swept on a worker, so
// the set is the process's too.
class CopiesUnderWay {
public:
    // A function-local static is initialised once, even when threads race to the first call.
    static CopiesUnderWay& shared() {
        static CopiesUnderWay copies;
        return copies;
    }
    void add(const QString& path) {
        const std::lock_guard lock(mutex_);
        names_.insert(QFileInfo(path).fileName());
    }
    void remove(const QString& path) {
        const std::lock_guard lock(mutex_);
        names_.remove(QFileInfo(path).fileName());
    }
    bool contains(const QString& name) const {
        const std::lock_guard lock(mutex_);
        return names_.contains(name);
    }

private:
    // Guards names_, which workers and the main thread may use at once; mutable so that the const
    // contains() can lock it.
    mutable std::mutex mutex_;
    QSet<QString> names_;
};

} // namespace

// The partial lies in the target's own folder so that the later rename() stays within one file
// system, where it can replace the target in a single step.
std::optional<QString> createPartialBeside(const QString& target) {
    const QString folder = QFileInfo(target).absolutePath();
    // A few tries: a name taken by another run is simply passed over.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString path = folder + QLatin1Char('/') + partialPrefix +
                             QString::number(QRandomGenerator::global()->generate64(), 16) +
                             partialSuffix;
        // Under way before it exists, so that no sweep sees it unclaimed.
        CopiesUnderWay::shared().add(path);
        if (createEmpty(path))
            return path;
        // The name wasn't created here, so its claim is withdrawn before the next try.
        CopiesUnderWay::shared().remove(path);
    }
    return std::nullopt;
}

// The claim is dropped only once the partial's name is gone. After a failed rename both file and
// claim remain, and discardPartial() can still clear them.
bool movePartial(const QString& partial, const QString& target) {
    const bool moved = ::rename(QFile::encodeName(partial).constData(),
                                QFile::encodeName(target).constData()) == 0;
    if (moved)
        CopiesUnderWay::shared().remove(partial);
    return moved;
}

// The file goes before its claim, so that a sweep in between doesn't meet it unclaimed.
void discardPartial(const QString& partial) {
    removeFile(partial);
    CopiesUnderWay::shared().remove(partial);
}

// The names are listed before the claims are looked up. A partial moved in between has lost its
// claim but also its old name, so removeFile() finds nothing there.
void removePartials(const QString& folder) {
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({partialPrefix + QLatin1Char('*') + partialSuffix},
                      QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names)
        if (!CopiesUnderWay::shared().contains(name))
            removeFile(dir.filePath(name));
}

bool saysServerStopped(const std::vector<trelix::LogMessage>& log) {
    return std::any_of(log.cbegin(), log.cend(), [](const trelix::LogMessage& line) {
        return line.isError() &&
               QString::fromStdString(line.message)
                   .contains(QLatin1String("connection timed out"), Qt::CaseInsensitive);
    });
}

std::optional<QUrl> webURL(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !Http::isWebScheme(url) || url.host().isEmpty())
        return std::nullopt;
    return url;
}

trelix::Input remoteInput(const QUrl& url, std::optional<trelix::TimeRange> window) {
    return trelix::Input::remote(url.toString(QUrl::FullyEncoded).toStdString(), window);
}

// The audio map follows the number of inputs: one gives "0:a?", two or more give "1:a?", and the
// first input's own sound is then left out. cut limits the output, while at only shapes the link
// stored as the comment.
trelix::Conversion streamCopy(std::vector<trelix::Input> inputs, const QString& destination,
                              const VideoMeta& meta, std::optional<double> at,
                              std::optional<trelix::TimeRange> cut) {
    // The audio map may match nothing (a video-only track or file): ffmpeg
    // fails on a plain map that finds no stream.
    const char* audio = inputs.size() >= 2 ? "1:a?" : "0:a?";
    std::vector<trelix::StreamMap> maps{trelix::StreamMap::video(0),
                                        trelix::StreamMap::specifier(audio)};
    std::map<std::string, std::string> metadata{
        {"title", meta.title.toStdString()},
        {"artist", meta.channel.toStdString()},
        {"comment", VideoKey::link(meta.id, meta.page, at).toStdString()},
    };
    trelix::Output output(std::filesystem::path(QFile::encodeName(destination).toStdString()),
                          trelix::Container::mp4, trelix::VideoSettings::copy(),
                          trelix::AudioSettings::copy(), std::nullopt, {}, cut, std::move(maps),
                          std::move(metadata), false, std::nullopt, {});
    // No -xerror: it also makes ffmpeg's complaints about the timestamps of
    // HLS renditions fatal. An input that ends early is caught by checking
    // the finished copy instead.
    return trelix::Conversion(std::move(inputs), {std::move(output)}, std::nullopt, true, {});
}

// Searches from the end of the log. Errors of another kind give none, and the callers then rethrow
// the original.
std::optional<QString> lastErrorLine(const trelix::FFmpegError& error) {
    if (error.kind() != trelix::FFmpegError::Kind::failed)
        return std::nullopt;
    const std::vector<trelix::LogMessage>& log = error.log();
    const auto last = std::find_if(log.crbegin(), log.crend(),
                                   [](const trelix::LogMessage& line) { return line.isError(); });
    if (last == log.crend())
        return std::nullopt;
    return QString::fromStdString(last->message);
}

// Walks back to the latest error line that plain() would change, meaning one it has words for. If
// a known error is followed by an unknown one, this returns the known one, where lastErrorLine()
// would return the other.
std::optional<QString> telling(const trelix::FFmpegError& error) {
    if (error.kind() != trelix::FFmpegError::Kind::failed)
        return std::nullopt;
    const std::vector<trelix::LogMessage>& log = error.log();
    for (auto line = log.crbegin(); line != log.crend(); ++line) {
        const QString text = QString::fromStdString(line->message);
        if (line->isError() && DownloadNames::plain(text) != text)
            return text;
    }
    return lastErrorLine(error);
}

} // namespace orvane::RemuxSteps
