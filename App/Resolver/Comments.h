// The comments of a video of the main site, fetched through the engine.
#pragma once

#include "Models/Comment.h"
#include "Resolver/Engine.h"

#include <QCoroTask>
#include <QString>
#include <vector>

namespace orvane::Resolver {

// Up to about limit comments of the video with this bare id, in the engine's
// order (pinned ones wherever it puts them); a longer answer is kept whole.
// Throws ResolverError (toolMissing "yt-dlp" before anything is sent), the
// engine's errors and json::DecodeError unchanged: one bad comment fails the
// call.
QCoro::Task<std::vector<Comment>> comments(QString videoID, int limit,
                                           Engine& engine = Engine::shared());

} // namespace orvane::Resolver
