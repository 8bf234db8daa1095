/*
 * Writes a folder tree into a zip archive through libarchive's functions, reached by way of
 * ArchiveLibrary. pack opens the writer on a temporary name, addEntry adds the root and recurses
 * into its children, and closing the writer completes the archive before it is renamed into place.
 * Every failure is thrown as an exception, and the unique_ptr deleters release the libarchive
 * handles on the way out.
 */
#include "Platform/CodeSignature/ZipPacker.h"

#include "Platform/CodeSignature/ArchiveLibrary.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>

namespace orvane::ZipPacker {
namespace {

namespace fs = std::filesystem;

const ArchiveLibrary& libarchive() {
    return ArchiveLibrary::load();
}

struct WriterDeleter {
    void operator()(archive* a) const { libarchive().writeFree(a); }
};
struct EntryDeleter {
    void operator()(archive_entry* e) const { libarchive().entryFree(e); }
};

// Falls back to "unknown error" for a null handle or when libarchive has no message, since a null
// pointer must not reach the string.
[[noreturn]] void failArchive(archive* a, const std::string& what) {
    throw std::runtime_error(
        what + ": " + (a && libarchive().errorString(a) ? libarchive().errorString(a) : "unknown error"));
}

void addEntry(archive* writer, const fs::path& path, const std::string& name) {
    // lstat keeps a link a link; with stat its target would be packed in its place.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        throw std::runtime_error("cannot read " + path.string());
    std::unique_ptr<archive_entry, EntryDeleter> entry(libarchive().entryNew());
    libarchive().entrySetPathname(entry.get(), name.c_str());
    libarchive().entryCopyStat(entry.get(), &info);
    std::string target;
    if (S_ISLNK(info.st_mode)) {
        target = fs::read_symlink(path).string();
        libarchive().entrySetSymlink(entry.get(), target.c_str());
        // The copied stat gives a link the length of its target as size, but no data follows its
        // header, so the size is set to zero. Folders get the same below.
        libarchive().entrySetSize(entry.get(), 0);
    } else if (!S_ISREG(info.st_mode)) {
        libarchive().entrySetSize(entry.get(), 0);
    }
    // The header must precede the data of its entry. Anything but ARCHIVE_OK stops the packing,
    // warnings included.
    if (libarchive().writeHeader(writer, entry.get()) != ARCHIVE_OK)
        failArchive(writer, "cannot add " + name);
    if (S_ISREG(info.st_mode)) {
        QFile file(QString::fromStdString(path.string()));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + path.string());
        // Copies in pieces of 64 KiB, so a large file is never held in memory whole.
        while (!file.atEnd()) {
            const QByteArray chunk = file.read(64 * 1024);
            if (libarchive().writeData(writer, chunk.constData(), static_cast<size_t>(chunk.size())) <
                0)
                failArchive(writer, "cannot write " + name);
        }
    }
    if (S_ISDIR(info.st_mode)) {
        // Children follow their folder's own entry, and names grow by one part per level: "App",
        // "App/lib", "App/lib/x".
        for (const auto& child : fs::directory_iterator(path))
            addEntry(writer, child.path(), name + "/" + child.path().filename().string());
    }
}

} // namespace

void pack(const QString& folder, const QString& zipPath) {
    std::unique_ptr<archive, WriterDeleter> writer(libarchive().writeNew());
    libarchive().writeSetFormatZip(writer.get());
    // Readers of zipPath never see a half-written archive, because the work goes on under this
    // name beside it.
    const QString partial = zipPath + QStringLiteral(".partial");
    const QByteArray native = QFile::encodeName(partial);
    if (libarchive().writeOpenFilename(writer.get(), native.constData()) != ARCHIVE_OK)
        failArchive(writer.get(), "cannot create " + partial.toStdString());
    const fs::path root(folder.toStdString());
    addEntry(writer.get(), root, root.filename().string());
    // Closing writes the zip's central directory, without which the archive is incomplete, so it
    // has to succeed before the rename.
    if (libarchive().writeClose(writer.get()) != ARCHIVE_OK)
        failArchive(writer.get(), "cannot finish " + partial.toStdString());
    std::error_code error;
    fs::rename(native.toStdString(), QFile::encodeName(zipPath).toStdString(), error);
    if (error)
        throw std::runtime_error("cannot move the archive into place: " + error.message());
}

} // namespace orvane::ZipPacker
