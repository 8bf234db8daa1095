// Keeps the application's windows across an update's quit and relaunch: before
// the quit it turns window keeping on in the user defaults (and notes that it
// did), and the next launch puts the preference back. There are no documents
// to reopen in this application, so the document list is only ever cleared.
#pragma once

namespace orvane {
class Defaults;
}

namespace orvane::pellmor::WindowsAcrossUpdate {

inline constexpr const char* quitKeepsWindowsKey = "NSQuitAlwaysKeepsWindows";
inline constexpr const char* keptWindowsKey = "Pellmor.keptWindowsForUpdate";
inline constexpr const char* documentsKey = "Pellmor.documentsToReopen";

void keep(Defaults& defaults);
void cancel(Defaults& defaults);
void finishRelaunch(Defaults& defaults);

} // namespace orvane::pellmor::WindowsAcrossUpdate
