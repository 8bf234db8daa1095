// The run's optional closing checks: a live stream found through the site's
// live-only results plays with a seekable window near the live edge, and the
// resolver engine updates itself from a channel, restarts with the new
// version and still resolves the run's video.
#pragma once

#include "SelfTest/RunContext.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace orvane::SelfTest {

// The site's results page for "news" with its live-only filter.
QString liveListingLink();

// "live stream": plays the first live row; a row new to the library is
// removed from it again.
QCoro::Task<> liveCheck(RunContext& run);
// "engine update (<channel>)". The update is never rolled back.
QCoro::Task<> engineUpdateCheck(RunContext& run, QString channel);

// The "version" text of an engine reply holding a JSON object; "?" for any
// other reply.
QString replyVersion(const QByteArray& reply);

} // namespace orvane::SelfTest
