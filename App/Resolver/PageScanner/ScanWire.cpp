/*
 * Turns a scan request and its reply into JSON lines and back, for the application and its scan
 * helper. A request is encoded in the application and decoded in the helper; the reply goes the
 * other way, as an object holding either a page or a failure. The Wire structs wrap the plain
 * types to give them their JSON form. Their fromJson checks hold titles, addresses and the number
 * of links to the limits that bounded() applies before sending.
 */
#include "Resolver/PageScanner/ScanWire.h"

#include "Platform/Json/Json.h"
#include "Resolver/PageScanner/HarvestScript.h"

#include <cmath>
#include <string>
#include <string_view>

using orvane::NavigationError;

// These names are the wire form of the domain, written by the helper and read by the application;
// a new Domain value needs an entry here before a failure can carry it.
template <> struct orvane::json::EnumNames<NavigationError::Domain> {
    using D = NavigationError::Domain;
    static constexpr std::array names{
        std::pair{D::internal, "internal"}, std::pair{D::connection, "connection"},
        std::pair{D::certificate, "certificate"}, std::pair{D::http, "http"},
        std::pair{D::ftp, "ftp"}, std::pair{D::dns, "dns"},
        std::pair{D::httpStatus, "httpStatus"}};
};

namespace orvane::ScanWire {

namespace {

constexpr int longestText = 200;

// The view borrows the bytes, so the array must outlive it.
std::string_view view(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QByteArray line(const json::Value& value) {
    return QByteArray::fromStdString(json::serialize(value));
}

double seconds(const json::ObjectReader& r, std::string_view key) {
    const double value = r.required<double>(key);
    if (!std::isfinite(value) || value < 0)
        throw json::DecodeError(r.childPath(key), "not a finite, non-negative number of seconds");
    return value;
}

bool isWebAddress(const QString& text) {
    return HarvestScript::isWebAddress(text) && text.size() <= longestAddress;
}

struct WireRequest {
    Request request;
    static WireRequest fromJson(const json::ObjectReader& r) {
        const QUrl url = r.required<QUrl>("url");
        if (!url.isValid())
            throw json::DecodeError(r.childPath("url"), "not a valid URL");
        return WireRequest{{url, seconds(r, "settle"), seconds(r, "timeout")}};
    }
    void toJson(json::ObjectWriter& w) const {
        w.set("url", request.url);
        w.set("settle", request.settle);
        w.set("timeout", request.timeout);
    }
};

// A link exactly as the scan makes them: an http address, a label of at
// most 200 characters that is never empty, an http picture.
struct WireLink {
    PageScanner::Link link;
    static WireLink fromJson(const json::ObjectReader& r) {
        PageScanner::Link link{r.required<QString>("url"), r.optional<QString>("text"),
                               r.optional<QString>("image")};
        if (!isWebAddress(link.url))
            throw json::DecodeError(r.childPath("url"), "not an http address");
        // Cutting to 200 returns a fitting label unchanged, so a difference means it was too long.
        // A missing label passes, an empty one does not.
        if (link.text && (link.text->isEmpty() ||
                          HarvestScript::leftGraphemes(*link.text, longestText) != *link.text))
            throw json::DecodeError(r.childPath("text"), "empty, or longer than a label may be");
        if (link.image && !isWebAddress(*link.image))
            throw json::DecodeError(r.childPath("image"), "not an http address");
        return WireLink{std::move(link)};
    }
    void toJson(json::ObjectWriter& w) const {
        w.set("url", link.url);
        w.optional("text", link.text);
        w.optional("image", link.image);
    }
};

struct WirePage {
    PageScanner::Page page;
    static WirePage fromJson(const json::ObjectReader& r) {
        WirePage wire;
        wire.page.title = r.optional<QString>("title");
        if (wire.page.title &&
            HarvestScript::leftGraphemes(*wire.page.title, longestTitle) != *wire.page.title)
            throw json::DecodeError(r.childPath("title"), "longer than a title may be");
        std::vector<WireLink> links = r.required<std::vector<WireLink>>("links");
        if (links.size() > mostLinks)
            throw json::DecodeError(r.childPath("links"), "more links than a reply carries");
        wire.page.links.reserve(links.size());
        for (WireLink& link : links)
            wire.page.links.push_back(std::move(link.link));
        return wire;
    }
    void toJson(json::ObjectWriter& w) const {
        w.optional("title", page.title);
        // The JSON form belongs to WireLink, so the links are copied into wrappers first.
        std::vector<WireLink> links;
        links.reserve(page.links.size());
        for (const PageScanner::Link& link : page.links)
            links.push_back(WireLink{link});
        w.set("links", links);
    }
};

struct WireFailure {
    NavigationError error;
    static WireFailure fromJson(const json::ObjectReader& r) {
        // Only the url may be missing, and it then reads as empty; the other three are required.
        return WireFailure{NavigationError(r.required<NavigationError::Domain>("domain"),
                                           r.required<int>("code"),
                                           r.required<QString>("message"),
                                           QUrl(r.value<QString>("url", QString())))};
    }
    void toJson(json::ObjectWriter& w) const {
        w.set("domain", error.domain());
        w.set("code", error.code());
        w.set("message", error.message());
        w.set("url", error.url().toString(QUrl::FullyEncoded));
    }
};

struct WireReply {
    std::optional<WirePage> page;
    std::optional<WireFailure> failure;
    static WireReply fromJson(const json::ObjectReader& r) {
        WireReply reply{r.optional<WirePage>("page"), r.optional<WireFailure>("failure")};
        // Equal flags mean that both or neither are there. Past this check exactly one is set,
        // which decodeReply() relies on when it takes the failure without testing for it.
        if (reply.page.has_value() == reply.failure.has_value())
            throw json::DecodeError(r.path(), "a reply holds a page or a failure");
        return reply;
    }
};

} // namespace

QByteArray encodeRequest(const Request& request) {
    return line(json::encode(WireRequest{request}));
}

// Throws on input that is no valid request; the helper then exits with 2 before it sets up its
// application object.
Request decodeRequest(const QByteArray& line) {
    return json::decode<WireRequest>(view(line)).request;
}

// Must run before encodePage(): decoding refuses the whole reply for one excess, where this loses
// only the excess. Labels pass through uncut, so they must already fit their 200 characters.
PageScanner::Page bounded(PageScanner::Page page) {
    if (page.title)
        page.title = HarvestScript::leftGraphemes(*page.title, longestTitle);
    std::vector<PageScanner::Link> kept;
    kept.reserve(std::min(page.links.size(), mostLinks));
    for (PageScanner::Link& link : page.links) {
        // Only kept links count, so one dropped for its length leaves room for a later one.
        if (kept.size() == mostLinks)
            break;
        // An overlong address is dropped, not cut, since a shortened one would lead elsewhere.
        if (link.url.size() > longestAddress)
            continue;
        // An overlong picture address costs the link only its picture.
        if (link.image && link.image->size() > longestAddress)
            link.image.reset();
        kept.push_back(std::move(link));
    }
    page.links = std::move(kept);
    return page;
}

QByteArray encodePage(const PageScanner::Page& page) {
    return line(json::Value{{"page", json::encode(WirePage{page})}});
}

QByteArray encodeFailure(const NavigationError& error) {
    return line(json::Value{{"failure", json::encode(WireFailure{error})}});
}

Reply decodeReply(const QByteArray& line) {
    // Checked before parsing, so no time or memory goes into a reply that is refused anyway.
    if (line.size() > longestReply)
        throw json::DecodeError("", "the reply is longer than any the helper sends");
    WireReply reply = json::decode<WireReply>(view(line));
    if (reply.page)
        return std::move(reply.page->page);
    return std::move(reply.failure->error);
}

} // namespace orvane::ScanWire
