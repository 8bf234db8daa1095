// The player model on the desktop's media controls: publishes what plays
// (the chapter's title with the video's, the channel, duration, position
// and rate) and turns the desktop's commands into the model's operations.
// Commands come from any local process: positions go through the model's
// seek, which keeps them inside the video, and a model that is gone
// ignores them.
#pragma once

#include "Platform/Desktop/MprisService.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

namespace orvane {

class PlayerModel;

class NowPlaying : public QObject {
    Q_OBJECT
public:
    static constexpr double skipForward = 30;
    static constexpr double skipBackward = 15;

    explicit NowPlaying(PlayerModel& model,
                        QDBusConnection connection = QDBusConnection::sessionBus());
    ~NowPlaying() override;

    // What the desktop shows for the model now; none without a video.
    static std::optional<NowPlayingInfo> infoFor(const PlayerModel& model);
    // The commands, bound to model weakly.
    static RemoteCommands commandsFor(PlayerModel& model);

    const MprisService& service() const { return *service_; }

private:
    void update(bool afterSeek);

    QPointer<PlayerModel> model_;
    std::unique_ptr<MprisService> service_;
};

} // namespace orvane
