// The script run inside a scanned page to collect the addresses of the
// videos it links or embeds, and the reading of its answer into links.
#pragma once

#include "Resolver/PageScanner/PageScanner.h"

#include <QString>
#include <QVariant>
#include <vector>

namespace orvane::HarvestScript {

// JavaScript that evaluates to an array of {url, text, image} objects, one
// per candidate element of the page, in document order.
const QString& source();

// The links of a harvest answer: empty unless the answer is an array of
// objects; objects without an http(s) "url" are dropped.
std::vector<PageScanner::Link> links(const QVariant& answer);

// The first `limit` user-perceived characters of text (never half of one).
QString leftGraphemes(const QString& text, int limit);

} // namespace orvane::HarvestScript
