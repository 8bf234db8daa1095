#include "Collect/FreeSpaceReader.h"

#include "Platform/Async/Worker.h"

#include <QMetaObject>

namespace orvane {

FreeSpaceReader::FreeSpaceReader(Read read, QObject* parent)
    : QObject(parent), read_(std::move(read)) {}

void FreeSpaceReader::request(const QString& folder) {
    if (folder != folder_) {
        // Quietly: the caller reads the figure right after asking.
        folder_ = folder;
        freeBytes_.reset();
    }
    asked_ = true;
    if (reading_)
        return;
    reading_ = true;
    // Posted: the caller may be in the middle of its own refresh.
    QMetaObject::invokeMethod(
        this, [self = QPointer<FreeSpaceReader>(this)] { readWhileAsked(self); },
        Qt::QueuedConnection);
}

QCoro::Task<> FreeSpaceReader::readWhileAsked(QPointer<FreeSpaceReader> reader) {
    while (reader && reader->asked_) {
        reader->asked_ = false;
        const QString folder = reader->folder_;
        auto reading = runOnWorker([read = reader->read_, folder] { return read(folder); });
        std::optional<std::int64_t> freeBytes;
        try {
            freeBytes = co_await std::move(reading);
        } catch (const std::exception&) {
            // A volume that fails to answer cannot tell.
        }
        // A figure of a folder no longer shown is dropped; the ask that
        // changed the folder has already set off the next read.
        if (reader && folder == reader->folder_)
            reader->store(freeBytes);
    }
    if (reader)
        reader->reading_ = false;
}

void FreeSpaceReader::store(std::optional<std::int64_t> freeBytes) {
    if (freeBytes == freeBytes_)
        return;
    freeBytes_ = freeBytes;
    emit changed();
}

} // namespace orvane
