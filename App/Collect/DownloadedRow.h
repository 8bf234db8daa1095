// A downloaded video on the Offline page: where it belongs (Up Next or its
// first collection), how far it is watched and its quality, its size and
// Remove; a double-click opens it and the library's video menu is its
// context menu.
#pragma once

#include "Collect/OfflineRow.h"

class QLabel;

namespace orvane {

class Library;

class DownloadedRow : public OfflineRow {
    Q_OBJECT
public:
    // "Up Next · not started · 1080p", "Watched · Best", …
    static QString detailText(const LibraryEntry& entry, const Library& library);

    DownloadedRow(const ViewEnvironment& env, const LibraryEntry& entry, QWidget* parent = nullptr);

    void update(const LibraryEntry& entry);
    QString sizeText() const;
    // Disposes of the file (when it is still there), clears the record and
    // declines the video; the video stays in the library.
    void remove();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QLabel* size_;
};

} // namespace orvane
