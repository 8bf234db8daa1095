// The device-sync items of the library's video menu: send the videos to
// iPhone & iPad, take them off again, and for one video the "Share" menu
// (the iCloud link, a copy of the file, the web link).
#pragma once

#include <QStringList>

class QMenu;

namespace orvane {

class SharePresenter;
class Sync;
struct ViewEnvironment;

struct SyncMenuItems {
    // Appends the items for ids to menu; nothing for no ids. Shares go to
    // presenter.
    static void fill(const ViewEnvironment& env, Sync& sync, SharePresenter& presenter, QMenu& menu,
                     const QStringList& ids);
};

struct ShareMenu {
    static constexpr const char* title = "Share";
    // Appends the "Share" submenu of the video to menu.
    static QMenu* add(const ViewEnvironment& env, Sync& sync, SharePresenter& presenter,
                      QMenu& menu, const QString& id);
};

} // namespace orvane
