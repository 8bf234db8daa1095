// The main window across a quit that keeps windows (the updater's relaunch):
// what it showed, the video and where it stood, and its mode (player or
// library, full screen). Recorded at quit only while the quit keeps windows,
// taken at the next start, so an ordinary quit restores nothing.
#pragma once

#include "Platform/Json/Json.h"
#include "Player/WindowState.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace orvane {

class Defaults;
class PlayerModel;

struct RestorableWindow {
    std::optional<QString> video; // the library key of the loaded video
    double position = 0;          // seconds into it
    bool playerMode = false;      // the player shown, else the library
    bool fullScreen = false;

    static RestorableWindow fromJson(const json::ObjectReader& reader);
    void toJson(json::ObjectWriter& writer) const;
    bool operator==(const RestorableWindow&) const = default;
};

namespace WindowRestoration {

inline constexpr const char* stateKey = "restorableWindow";

// At quit: records the model's window when the defaults say the quit keeps
// windows ("NSQuitAlwaysKeepsWindows"), else removes any earlier record.
void record(Defaults& defaults, const PlayerModel& model);

// At start: the recorded window, removed from the defaults; none when
// nothing (or nothing readable) was recorded.
std::optional<RestorableWindow> take(Defaults& defaults);

// Opens the video again at its position and puts the window back in its
// mode. The newest open wins: a link opened meanwhile is left alone.
QCoro::Task<> restore(PlayerModel& model, RestorableWindow window);

} // namespace WindowRestoration
} // namespace orvane
