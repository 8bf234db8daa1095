// What a pasted or typed text names, decided from the text alone: one video
// of the main site, a playlist or channel of it, a video opened inside a
// playlist, or some other web page. No network, no engine, no state.
#pragma once

#include <QString>
#include <optional>
#include <variant>

namespace orvane::Resolver {

struct LinkKind {
    // An 11-character video id of the main site.
    struct Video {
        QString id;
        bool operator==(const Video&) const = default;
    };
    // The address of a playlist or channel of the main site.
    struct List {
        QString url;
        bool operator==(const List&) const = default;
    };
    // A video id and the address of the playlist it was opened in.
    struct VideoInList {
        QString video;
        QString list;
        bool operator==(const VideoInList&) const = default;
    };
    // The address of any other web page.
    struct Page {
        QString url;
        bool operator==(const Page&) const = default;
    };

    std::variant<Video, List, VideoInList, Page> value;

    static LinkKind video(QString id) { return {Video{std::move(id)}}; }
    static LinkKind list(QString url) { return {List{std::move(url)}}; }
    static LinkKind videoInList(QString video, QString list) {
        return {VideoInList{std::move(video), std::move(list)}};
    }
    static LinkKind page(QString url) { return {Page{std::move(url)}}; }

    bool operator==(const LinkKind&) const = default;
};

// None when the text (trimmed) is neither a link of the main site, nor a web
// address, nor a bare video id. Pure; never fails.
std::optional<LinkKind> classify(const QString& text);

// Whether the text (as given, not trimmed) starts as a link to the main site:
// an optional http(s) scheme, any sub-domains, the main or short-link domain,
// then a slash or the end. What follows the slash is not looked at.
bool isSiteLink(const QString& text);

// "https://", the site's web host, "/playlist?list=" and the list id.
QString playlistURL(const QString& listID);

} // namespace orvane::Resolver
