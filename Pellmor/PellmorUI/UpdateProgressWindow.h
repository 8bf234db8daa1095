// The one progress window of an install in place: opened before the install
// starts, closed when it returns, by Cancel, or when the checker stops
// installing.
#pragma once

#include "UpdateProgressView.h"

#include <QPointer>

namespace orvane::pellmor {

class UpdateChecker;

class UpdateProgressWindow {
public:
    static UpdateProgressWindow& shared();

    // Opens the window for checker, or brings the open one to the front
    // without activating it again.
    void show(UpdateChecker& checker);
    // Closes and releases the window; nothing when none is open.
    void close();

    // The open window, or null.
    UpdateProgressView* window() const { return window_; }

private:
    UpdateProgressWindow() = default;

    QPointer<UpdateProgressView> window_;
};

} // namespace orvane::pellmor
