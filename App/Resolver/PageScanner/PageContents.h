// What a pasted link holds: one video, resolved at once, or a listing: a
// playlist or channel the engine lists, or the videos harvested from an
// ordinary web page and merged with the engine's own listing of it.
#pragma once

#include "Resolver/Engine.h"
#include "Resolver/Listings.h"
#include "Resolver/Resolution.h"
#include "Resolver/Resolved.h"

#include <QCoroTask>
#include <QString>
#include <variant>

namespace orvane::Resolver {

struct PageContents {
    // Resolved: the link is one video. Listing: a list, or a web page.
    std::variant<Resolved, Listing> value;

    static PageContents video(Resolved resolved) { return {std::move(resolved)}; }
    static PageContents list(Listing listing) { return {std::move(listing)}; }

    const Resolved* video() const { return std::get_if<Resolved>(&value); }
    const Listing* list() const { return std::get_if<Listing>(&value); }

    bool operator==(const PageContents&) const = default;
};

// Asks the engine what link names and acts on it: a video is resolved, a
// playlist listed (500 at most), either ("any") listed when it holds two or
// more videos and resolved otherwise; anything else is scanned as a web
// page. Errors of the engine operations it uses pass through. Main thread.
QCoro::Task<PageContents> contents(QString link, Engine& engine = Engine::shared(),
                                   ResolveOptions options = {});

// The videos of a web page: the links the page scanner harvests that the
// engine takes for a video (or either), first, then the engine's own listing
// of the page, one row per de-duplication key and 200 rows at most. The
// page's rows are unconfirmed. Throws ResolverError failed ("That link isn't
// a web address.", "No videos found on that page."), the scanner's
// NavigationError and the match request's errors; a failed engine listing
// only leaves its rows out. Main thread.
QCoro::Task<Listing> scan(QString link, Engine& engine = Engine::shared());

} // namespace orvane::Resolver
