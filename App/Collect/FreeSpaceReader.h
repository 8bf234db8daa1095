// The free space of the download volume, read on a worker so that the
// window's thread never waits on the disk. One read runs at a time: every
// ask made while it runs folds into a single read after it, for the folder
// asked for last, so a burst of refreshes costs two reads, not one each.
#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace orvane {

class FreeSpaceReader : public QObject {
    Q_OBJECT
public:
    // Reads the free bytes of the volume of a folder; runs on a worker
    // thread, so it must not touch the caller's objects.
    using Read = std::function<std::optional<std::int64_t>(const QString& folder)>;

    explicit FreeSpaceReader(Read read, QObject* parent = nullptr);

    // Asks for a fresh figure for folder. A figure read for another folder
    // is dropped at once, without changed(): it would be wrong for this one.
    void request(const QString& folder);
    // The latest figure for the folder asked for last; none until its first
    // read ends, and none when the volume cannot tell.
    std::optional<std::int64_t> freeBytes() const { return freeBytes_; }
    bool isReading() const { return reading_; }

signals:
    // The figure changed.
    void changed();

private:
    static QCoro::Task<> readWhileAsked(QPointer<FreeSpaceReader> reader);
    void store(std::optional<std::int64_t> freeBytes);

    const Read read_;
    QString folder_;
    std::optional<std::int64_t> freeBytes_;
    bool reading_ = false;
    bool asked_ = false; // asked again since the running read began
};

} // namespace orvane
