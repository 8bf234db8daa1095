/*
 * Each tick change runs the environment's openSettings callback, if set; env is captured by
 * reference and must outlive this object.
 */
#include "Shell/OpenSettingsOnTick.h"

#include "Player/PlayerModel.h"
#include "Shell/ViewEnvironment.h"

namespace orvane {

OpenSettingsOnTick::OpenSettingsOnTick(const ViewEnvironment& env, QObject* parent)
    : QObject(parent) {
    connect(&env.model, &PlayerModel::openSettingsTickChanged, this, [&env] {
        if (env.openSettings)
            env.openSettings();
    });
}

} // namespace orvane
