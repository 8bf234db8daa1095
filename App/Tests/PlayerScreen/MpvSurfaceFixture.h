// The shell views' workbench with a real player: a player model on libmpv
// (software rendering under the offscreen platform, no sound) and the one
// video surface, with a clip made by ffmpeg to play.
#pragma once

#include "ContentFixture.h"
#include "Player/MpvPlayer.h"
#include "PlayerScreen/VideoSurface.h"

#include <QImage>
#include <memory>

namespace orvane::testing {

class MpvSurfaceFixture : public ContentFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A downloaded video whose file is the generated clip, opened and playing.
    void playClip();
    // Some of the picture is lit: the test source is colourful, undrawn black.
    static bool isLit(const QImage& image);

    MpvPlayer* mpv = nullptr;
    std::unique_ptr<PlayerModel> mpvModel;
    std::unique_ptr<VideoSurface> surface;
};

} // namespace orvane::testing
