#include "WindowsAcrossUpdate.h"

#include "Platform/Defaults/Defaults.h"

namespace orvane::pellmor::WindowsAcrossUpdate {
namespace {

void restoreQuitBehaviour(Defaults& defaults) {
    if (!defaults.get<bool>(keptWindowsKey, false))
        return;
    defaults.remove(quitKeepsWindowsKey);
    defaults.remove(keptWindowsKey);
}

} // namespace

void keep(Defaults& defaults) {
    // No open documents: a stale list from an earlier update goes.
    defaults.remove(documentsKey);
    if (!defaults.get<bool>(quitKeepsWindowsKey, false)) {
        defaults.set(quitKeepsWindowsKey, true);
        defaults.set(keptWindowsKey, true);
    }
}

void cancel(Defaults& defaults) {
    defaults.remove(documentsKey);
    restoreQuitBehaviour(defaults);
}

void finishRelaunch(Defaults& defaults) {
    restoreQuitBehaviour(defaults);
    // Whatever was recorded, nothing can be reopened: take it away.
    if (defaults.contains(documentsKey) && defaults.raw(documentsKey).is_array())
        defaults.remove(documentsKey);
}

} // namespace orvane::pellmor::WindowsAcrossUpdate
