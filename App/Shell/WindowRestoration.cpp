/*
 * Carries the main window's state through the defaults from one run to the next. At quit the
 * model's state is written as one JSON record, at start it is taken out again, and a coroutine
 * then replays it on the new model: video first, then position, then mode and full screen.
 */
#include "Shell/WindowRestoration.h"

#include "Pellmor/WindowsAcrossUpdate.h"
#include "Platform/Defaults/Defaults.h"
#include "Player/PlayerModel.h"

#include <QPointer>

namespace orvane {

RestorableWindow RestorableWindow::fromJson(const json::ObjectReader& reader) {
    RestorableWindow window;
    window.video = reader.optional<QString>("video");
    window.position = reader.optional<double>("position").value_or(0);
    window.playerMode = reader.optional<bool>("playerMode").value_or(false);
    window.fullScreen = reader.optional<bool>("fullScreen").value_or(false);
    return window;
}

void RestorableWindow::toJson(json::ObjectWriter& writer) const {
    writer.optional("video", video);
    writer.set("position", position);
    writer.set("playerMode", playerMode);
    writer.set("fullScreen", fullScreen);
}

namespace WindowRestoration {

void record(Defaults& defaults, const PlayerModel& model) {
    if (!defaults.get<bool>(QLatin1String(pellmor::WindowsAcrossUpdate::quitKeepsWindowsKey),
                            false)) {
        defaults.remove(QLatin1String(stateKey));
        return;
    }
    RestorableWindow window;
    window.video = model.entryID();
    window.position = model.currentTime();
    window.playerMode = model.mode() == AppMode::player;
    window.fullScreen = model.isFullScreen();
    defaults.set(QLatin1String(stateKey), window);
}

std::optional<RestorableWindow> take(Defaults& defaults) {
    const QString key = QLatin1String(stateKey);
    if (!defaults.contains(key))
        return std::nullopt;
    const auto found = defaults.lookup<RestorableWindow>(key);
    // Removed whether or not it could be read, so a record serves one start at most.
    defaults.remove(key);
    return found.value;
}

QCoro::Task<> restore(PlayerModel& model, RestorableWindow window) {
    // The model may be destroyed while the open is awaited; the QPointer then reads null.
    QPointer<PlayerModel> alive(&model);
    if (window.video) {
        auto opening = model.open(*window.video);
        co_await opening;
        // Another video loaded meanwhile also keeps its mode: nothing below this point runs.
        if (!alive || model.entryID() != window.video)
            co_return;
        if (window.position > 0)
            model.resumeAt(window.position);
    }
    model.setMode(window.playerMode ? AppMode::player : AppMode::library);
    // The model offers a toggle here, so a window already in full screen would leave it.
    if (window.fullScreen && !model.isFullScreen())
        model.toggleFullScreen();
}

} // namespace WindowRestoration
} // namespace orvane
