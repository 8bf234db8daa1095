// Where the timeline's seek-preview pictures come from, and which picture
// the hovered point needs. The key is an integer per picture: one per
// 2-second step of a downloaded file, else one per storyboard tile; −1
// for none.
#pragma once

#include "Models/Storyboard.h"

#include <QCoroTask>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>

namespace orvane {

class PreviewImages;

struct PreviewSource {
    // Each returns the task at once; the callable is not kept alive by the
    // running task, so it must not be a coroutine itself.
    std::function<QCoro::Task<std::optional<QImage>>(QString file, double seconds)> frame;
    std::function<QCoro::Task<std::optional<QImage>>(Storyboard storyboard, double seconds)> tile;

    // Frames and tiles of the provider (PreviewImages::shared() when none),
    // which must outlive every timeline using it.
    static PreviewSource of(PreviewImages* provider = nullptr);
};

// The key of the picture for the hover position: hoverX across width on a
// timeline of duration seconds (already at least 1), with or without a
// downloaded file and a storyboard.
std::int64_t previewKey(std::optional<double> hoverX, double width, double duration,
                        bool downloaded, const std::optional<Storyboard>& storyboard);

} // namespace orvane
