// Follows the channel of a video or stops following it, through the player
// model; its label follows the library's followed channels. Absent when the
// video names no channel link or no channel name.
#pragma once

#include "Models/VideoMeta.h"

#include <QPushButton>

namespace orvane {

struct ViewEnvironment;

class FollowButton : public QPushButton {
    Q_OBJECT
public:
    FollowButton(const ViewEnvironment& env, VideoMeta meta, QWidget* parent = nullptr);
    // Whether it shows at all for this video.
    static bool applies(const VideoMeta& meta);
    bool following() const;

private:
    void refresh();
    void act();

    const ViewEnvironment& env_;
    const VideoMeta meta_;
};

} // namespace orvane
