// The save panel a clip export asks where to write the clip: what it shows
// and the default panel, a window-modal file dialog.
#pragma once

#include <QString>
#include <optional>

namespace orvane {

struct ClipSaveRequest {
    QString message;       // the panel's title: what is saved
    QString suggestedName; // the file name offered
    QString folder;        // where the panel opens
    bool operator==(const ClipSaveRequest&) const = default;
};

namespace ClipSavePanel {

// Runs a window-modal save dialog on the active window, for MPEG-4 files
// only; the chosen path, none when cancelled or without a widget application.
std::optional<QString> choose(const ClipSaveRequest& request);

} // namespace ClipSavePanel
} // namespace orvane
