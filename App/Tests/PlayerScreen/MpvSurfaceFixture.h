// The shell views' workbench with a real player: a player model on libmpv
// (software rendering under the offscreen platform, no sound) and the one
// video surface, with a clip made by ffmpeg to play.
#pragma once

#include "ContentFixture.h"
#include "Player/MpvPlayer.h"
#include "PlayerScreen/VideoSurface.h"

#include <QImage>
#include <memory>
#include <optional>

namespace orvane::testing {

class MpvSurfaceFixture : public ContentFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A downloaded video whose file is the generated clip, opened and playing;
    // with a caption text, one English cue over the whole clip, shown.
    void playClip(const QString& caption = QString());
    // Some of the picture is lit: the test source is colourful, undrawn black.
    static bool isLit(const QImage& image);

    // The surface's drawing; unset, the display chooses.
    std::optional<VideoSurface::Rendering> rendering;
    MpvPlayer* mpv = nullptr;
    std::unique_ptr<PlayerModel> mpvModel;
    std::unique_ptr<VideoSurface> surface;
};

} // namespace orvane::testing
