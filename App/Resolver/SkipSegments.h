// Stretches of a main-site video that the public SponsorBlock service's users
// marked (sponsor, self-promotion, intro, …), for the player to skip.
#pragma once

#include "Models/SkipSegment.h"

#include <QCoroTask>
#include <QLatin1StringView>
#include <QString>
#include <vector>

namespace orvane::Resolver {

// The service's origin.
inline constexpr QLatin1StringView skipSegmentService{"https://sponsor.ajay.app"};
// Tests point the requests at a loopback server with this variable.
inline constexpr const char* skipSegmentServiceVariable = "ORVANE_SKIP_SEGMENT_SERVICE";

// skipSegmentService, or the test override when it is set.
QString skipSegmentServiceBase();

// The segments of the video with this id, by start (stable). The request
// names only the first four hex digits of the id's SHA-256, never the id.
// Never fails: any problem gives no segments.
QCoro::Task<std::vector<SkipSegment>> sponsorSegments(QString videoID);

// The four-character hash prefix the request carries.
QString skipSegmentPrefix(const QString& videoID);

} // namespace orvane::Resolver
