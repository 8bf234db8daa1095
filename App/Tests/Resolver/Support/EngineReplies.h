// Replies of the resolver engine that several test programs hand to the
// fake engine's catalogue.
#pragma once

#include "Platform/Json/Json.h"

#include <QString>
#include <string>

namespace orvane::testing {

// The "resolve" reply for one main-site video with a single HLS format
// (H.264 and AAC) whose manifest is at the address given.
json::Value hlsVideoReplyAt(const std::string& manifest, const QString& id, const QString& title,
                            double duration, const QString& channel = QStringLiteral("Channel"));
// The same on a loopback address that nothing answers; the manifest's
// address stays valid for decades.
json::Value hlsVideoReply(const QString& id, const QString& title, double duration,
                          const QString& channel = QStringLiteral("Channel"));

} // namespace orvane::testing
