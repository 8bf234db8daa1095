/*
 * Fills the view environment with factories that look up the sync engine each time a view or menu
 * is made, not when they are installed. With an engine they build the real views around it.
 * Without one the page falls back on the factory that was there before, the row and the switch
 * come out as null and the menu gets no items.
 */
#include "Sync/SyncViews.h"

#include "Platform/Desktop/SharePresenter.h"
#include "Player/PlayerModel.h"
#include "Shell/ViewEnvironment.h"
#include "Sync/DevicesItem.h"
#include "Sync/ICloudToggle.h"
#include "Sync/Sync.h"
#include "Sync/SyncMenuItems.h"
#include "Sync/SyncPage.h"

#include <QDir>
#include <QPointer>

namespace orvane {

void SyncViews::install(ViewEnvironment& env) {
    install(env, SharePresenter::standard());
}

void SyncViews::install(ViewEnvironment& env, SharePresenter& presenter) {
    // Copied before the field is overwritten; a lambda reading env.syncPage later would find
    // itself there and call itself without end.
    const ViewFactory standInPage = env.syncPage;
    env.syncPage = [standInPage](const ViewEnvironment& environment, QWidget* parent) -> QWidget* {
        Sync* sync = environment.model.sync();
        if (!sync)
            return standInPage(environment, parent);
        return new SyncPage(environment, *sync, QDir::homePath(), parent);
    };
    env.devicesItem = [](const ViewEnvironment& environment, QWidget* parent) -> QWidget* {
        Sync* sync = environment.model.sync();
        return sync ? new DevicesItem(environment, *sync, parent) : nullptr;
    };
    env.iCloudToggle = [](const ViewEnvironment& environment, QWidget* parent) -> QWidget* {
        Sync* sync = environment.model.sync();
        if (!sync)
            return nullptr;
        // Becomes null when the model is deleted, so a switch that outlives it gets no id instead
        // of reading freed memory.
        const QPointer<PlayerModel> model(&environment.model);
        return new ICloudToggle(
            environment, *sync,
            [model]() -> std::optional<QString> { return model ? model->entryID() : std::nullopt; },
            parent);
    };
    env.syncMenuItems = [&presenter](const ViewEnvironment& environment, QMenu& menu,
                                     const QStringList& ids) {
        if (Sync* sync = environment.model.sync())
            SyncMenuItems::fill(environment, *sync, presenter, menu, ids);
    };
}

} // namespace orvane
