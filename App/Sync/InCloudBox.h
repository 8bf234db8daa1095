// The "In iCloud" box of the iPhone & iPad page: one row per video in the
// sync folder with the devices that hold it, where the user left off, its
// size and "Remove"; the library's video menu on a right click and the
// player on a double click.
#pragma once

#include "Models/LibraryEntry.h"
#include "OrvaneSync/SyncVideo.h"

#include <QGroupBox>
#include <QPointer>

class QLabel;

namespace orvane {

class KeyedRows;
class Sync;
class SyncRow;
struct ViewEnvironment;

class InCloudBox : public QGroupBox {
    Q_OBJECT
public:
    InCloudBox(const ViewEnvironment& env, Sync& sync, QWidget* parent = nullptr);

    // The status line of a video in the folder: reason, where it was left
    // off on a phone, how much is left and the copy's quality.
    static QString detail(const Sync& sync, const sync::SyncVideo& video,
                          const LibraryEntry& entry);

    QStringList rowIDs() const;
    SyncRow* row(const QString& id) const;

    void refresh();

private:
    const ViewEnvironment& env_;
    QPointer<Sync> sync_;
    QLabel* empty_;
    KeyedRows* rows_;
};

} // namespace orvane
