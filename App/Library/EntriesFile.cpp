#include "Library/EntriesFile.h"

#include "Library/LibraryFiles.h"
#include "Library/LibraryJournal.h"
#include "Platform/Json/Json.h"

#include <QFile>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace orvane {

namespace {

constexpr qsizetype mebibyte = 1024 * 1024;
constexpr qsizetype smallestBound = mebibyte;
constexpr qsizetype largestBound = 8 * mebibyte;
// After a failed fold, the journal grows by this much before the next try.
constexpr qsizetype foldRetryStep = 256 * 1024;

// Writes all of data at the end of fd; the errno of a failure, else 0.
int appendAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t wrote = ::write(fd, data.data() + done, data.size() - done);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (wrote == 0)
            return ENOSPC;
        done += std::size_t(wrote);
    }
    return 0;
}

} // namespace

EntriesFile::EntriesFile(const QString& folder, QString libraryPath, QString journalPath)
    : library_(folder, std::move(libraryPath)), journalPath_(std::move(journalPath)) {}

void EntriesFile::loaded(qsizetype journalGoodBytes, qsizetype libraryBytes) {
    journalBytes_ = journalGoodBytes;
    libraryBytes_ = libraryBytes;
}

qsizetype EntriesFile::foldBound() const {
    return std::clamp(libraryBytes_ / 8, smallestBound, largestBound);
}

bool EntriesFile::filesAsLeft() const {
    struct stat info {};
    const bool hasLibrary = ::lstat(QFile::encodeName(library_.path()).constData(), &info) == 0;
    if (libraryBytes_ > 0 && (!hasLibrary || info.st_size != libraryBytes_))
        return false;
    const bool hasJournal = ::lstat(QFile::encodeName(journalPath_).constData(), &info) == 0;
    return journalBytes_ == 0 || (hasJournal && info.st_size >= journalBytes_);
}

std::optional<QString> EntriesFile::write(const std::vector<Delta>& deltas, bool foldNow) {
    if (unwrittenTable_) {
        for (const Delta& delta : deltas) {
            if (delta.after)
                unwrittenTable_->insert(delta.id, *delta.after);
            else
                unwrittenTable_->remove(delta.id);
        }
        return writeTable();
    }
    if (needsWhole_ || !filesAsLeft()) {
        // Lines on top of files that are gone would lose what they held.
        needsWhole_ = true;
        return std::nullopt;
    }
    for (const Delta& delta : deltas)
        if (auto line = LibraryJournal::line(delta.id, delta.before, delta.after)) {
            unwrittenBytes_ += qsizetype(line->size());
            unwritten_.push_back(std::move(*line));
        }
    const qsizetype wouldHold = journalBytes_ + unwrittenBytes_;
    const bool overBound = wouldHold > foldBound() && wouldHold >= retryFoldAt_;
    if (foldNow || overBound) {
        if (wouldHold == 0 && !library_.keepsAside())
            return std::nullopt; // nothing to fold
        const std::optional<QString> folded = fold();
        if (!folded)
            return std::nullopt;
        retryFoldAt_ = wouldHold + foldRetryStep;
        // The changes are still safe once they are in the journal.
        if (unwritten_.empty() || !append())
            return std::nullopt;
        return folded;
    }
    if (unwritten_.empty())
        return std::nullopt;
    return append();
}

std::optional<QString> EntriesFile::append() {
    if (auto problem = library_.ready())
        return problem;
    const QByteArray path = QFile::encodeName(journalPath_);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC,
                          0644);
    if (fd < 0) {
        const QString reason = LibraryFiles::reasonFor(errno);
        library_.failed(reason);
        return reason;
    }
    int error = 0;
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode))
        error = EINVAL;
    // What follows the last complete line (a line a crash or a full disk
    // cut short) goes, so that the next line starts on a line of its own.
    else if (info.st_size != journalBytes_ && ::ftruncate(fd, journalBytes_) != 0)
        error = errno;
    std::string text;
    if (error == 0) {
        text.reserve(std::size_t(unwrittenBytes_));
        for (const std::string& line : unwritten_)
            text += line;
        error = appendAll(fd, text);
        if (error != 0)
            (void)::ftruncate(fd, journalBytes_);
    }
    ::close(fd);
    if (error != 0) {
        const QString reason = LibraryFiles::reasonFor(error);
        library_.failed(reason);
        return reason;
    }
    journalBytes_ += qsizetype(text.size());
    unwritten_.clear();
    unwrittenBytes_ = 0;
    library_.succeeded();
    return std::nullopt;
}

std::optional<QString> EntriesFile::fold() {
    // Everything the journal holds on disk, then what has not reached it.
    LibraryJournal::Replay replay;
    if (journalBytes_ > 0)
        if (const auto journal = LibraryFiles::read(journalPath_))
            replay.add(LibraryJournal::parse(QByteArrayView(*journal).first(
                                                 std::min(journal->size(), journalBytes_)))
                           .ops);
    if (!unwritten_.empty()) {
        std::string pending;
        pending.reserve(std::size_t(unwrittenBytes_));
        for (const std::string& line : unwritten_)
            pending += line;
        replay.add(LibraryJournal::parse(QByteArrayView(pending.data(), qsizetype(pending.size())))
                       .ops);
    }
    // A file kept aside at loading is not the base: the library started
    // empty, and the journal went aside with it.
    std::optional<QByteArray> base;
    if (!library_.keepsAside())
        base = LibraryFiles::read(library_.path(), json::TapeDocument::padding);

    QString why;
    const bool written = library_.write(
        [&] {
            json::TextWriter out;
            QSet<QString> seen;
            const auto put = [&](const LibraryEntry& entry) {
                json::writeValue<LibraryEntry, json::Codec<LibraryEntry>>(out, entry);
            };
            const auto restart = [&](std::size_t) {
                out = json::TextWriter();
                out.reserve(std::size_t(libraryBytes_ + libraryBytes_ / 8 + 1024));
                out.beginArray();
                seen.clear();
            };
            if (base) {
                // Entry by entry, as loading reads it: the first of two equal
                // ids wins.
                json::decodeLargeEach<LibraryEntry>(*base, restart, [&](LibraryEntry&& entry) {
                    if (seen.contains(entry.id))
                        return;
                    seen.insert(entry.id);
                    if (!replay.touches(entry.id)) {
                        put(entry);
                        return;
                    }
                    if (const auto changed = replay.apply(entry.id, entry))
                        put(*changed);
                });
            } else {
                restart(0);
            }
            for (const QString& id : replay.ids())
                if (!seen.contains(id))
                    if (const auto added = replay.apply(id, std::nullopt))
                        put(*added);
            out.endArray();
            return out.take();
        },
        &why);
    if (!written)
        return why;
    libraryBytes_ = qsizetype(QFile(library_.path()).size());
    emptyJournal();
    return std::nullopt;
}

std::optional<QString> EntriesFile::writeWhole(QHash<QString, LibraryEntry> entries) {
    // A copy of its own at once, on this thread: the window's thread then
    // holds the only reference to its table and never pays for a copy.
    entries.detach();
    unwrittenTable_ = std::move(entries);
    needsWhole_ = false;
    return writeTable();
}

std::optional<QString> EntriesFile::writeTable() {
    QString why;
    const bool written = library_.write(
        [&] {
            json::TextWriter out;
            out.reserve(std::size_t(libraryBytes_ + libraryBytes_ / 8 + 1024));
            out.beginArray();
            for (const LibraryEntry& entry : *unwrittenTable_)
                json::writeValue<LibraryEntry, json::Codec<LibraryEntry>>(out, entry);
            out.endArray();
            return out.take();
        },
        &why);
    if (!written)
        return why;
    unwrittenTable_.reset();
    libraryBytes_ = qsizetype(QFile(library_.path()).size());
    emptyJournal();
    return std::nullopt;
}

void EntriesFile::emptyJournal() {
    // After the library file holds every change: a journal left behind by a
    // crash between the two steps replays to the same library.
    if (::unlink(QFile::encodeName(journalPath_).constData()) != 0 && errno != ENOENT)
        (void)QFile::resize(journalPath_, 0);
    journalBytes_ = 0;
    unwritten_.clear();
    unwrittenBytes_ = 0;
    retryFoldAt_ = 0;
}

} // namespace orvane
