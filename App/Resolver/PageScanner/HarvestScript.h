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

// The first `limit` user-perceived characters of text (never half of one
// that is no longer than 16 code units).
QString leftGraphemes(const QString& text, int limit);

// Whether text is an http: or https: address (the scheme as the web engine
// writes it, in lower case); other schemes that merely begin with "http"
// are not.
bool isWebAddress(const QString& text);

// The most code units of a page's text (a label, the title) taken out of
// the page at all.
inline constexpr int longestRawText = 4096;

} // namespace orvane::HarvestScript
