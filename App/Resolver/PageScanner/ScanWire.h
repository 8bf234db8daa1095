// What the application and the scan helper say to each other: one request
// line on the helper's input, one reply line on its output, both JSON. A
// reply holds the scanned page or the navigation error the scan ended with.
// The reader of a reply checks it as closely as the scan itself made it: a
// page that breaks any of a link's rules is refused as a whole.
#pragma once

#include "Resolver/PageScanner/NavigationError.h"
#include "Resolver/PageScanner/PageScanner.h"

#include <QByteArray>
#include <QUrl>
#include <variant>

namespace orvane::ScanWire {

// The most links a reply carries, and the longest address it keeps: a page
// can make any number of links of any length, and the reply must stay small.
inline constexpr std::size_t mostLinks = 2000;
inline constexpr qsizetype longestAddress = 8192;
// The longest page title, in characters (grapheme clusters), as a link's
// label: a page may set a title of any length, and it is shown in rows and
// check boxes.
inline constexpr int longestTitle = 200;
// A reply line longer than this is refused unread.
inline constexpr qsizetype longestReply = 32 * 1024 * 1024;

struct Request {
    QUrl url;
    double settle = 0;
    double timeout = 0;
};

QByteArray encodeRequest(const Request& request);
// Throws json::DecodeError for anything but a request with a valid URL and
// finite, non-negative times.
Request decodeRequest(const QByteArray& line);

// What of page a reply carries: its title cut to longestTitle, and the
// first mostLinks of its links whose address is no longer than
// longestAddress (a longer picture address is left out of its link).
PageScanner::Page bounded(PageScanner::Page page);

QByteArray encodePage(const PageScanner::Page& page);
QByteArray encodeFailure(const NavigationError& error);

using Reply = std::variant<PageScanner::Page, NavigationError>;
// Throws json::DecodeError when line is no reply the helper could have sent.
Reply decodeReply(const QByteArray& line);

} // namespace orvane::ScanWire
