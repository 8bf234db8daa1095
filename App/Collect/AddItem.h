// One pasted line of the Add Videos sheet: what it was classified as, how
// far its look-up has got and what it found, and the user's choices for a
// list (which videos, whether it becomes a collection, the whole list or
// only the linked video).
#pragma once

#include "Models/SearchResult.h"
#include "Models/VideoMeta.h"
#include "Resolver/Confirmation.h"
#include "Resolver/LinkKind.h"
#include "Resolver/Listings.h"
#include "Resolver/Resolved.h"

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace orvane {

struct AddItem {
    struct Waiting {
        bool operator==(const Waiting&) const = default;
    };
    struct Looking {
        bool operator==(const Looking&) const = default;
    };
    struct Failed {
        QString message; // shown under the line
        bool operator==(const Failed&) const = default;
    };
    struct List {
        Resolver::Listing listing; // edited in place by the peeker
        bool operator==(const List&) const = default;
    };
    struct Found {
        std::vector<VideoMeta> metas; // the one video
        bool known = false;           // it was already in the library
        bool operator==(const Found&) const = default;
    };
    using State = std::variant<Waiting, Looking, Failed, List, Found>;

    QString line; // trimmed; one row per distinct line
    std::optional<Resolver::LinkKind> kind;
    State state = Waiting{};
    std::map<QString, Resolver::Resolved> resolved; // full resolutions, by video id
    std::optional<QString> single;                  // the linked video of a list around one video
    bool justOne = false;                           // add only `single`
    bool group = true;                              // also put the chosen videos into a collection
    std::set<QString> picked;                       // ticked listed videos
    bool expanded = false;                          // checklist open

    // A new row for a pasted line, classified and waiting.
    static AddItem make(const QString& line);

    // The link a listed video is peeked with and its reply matched by.
    static QString lookUpLink(const SearchResult& video);

    const Resolver::Listing* listing() const;
    const Found* found() const;
    const Failed* failed() const;
    bool isLooking() const;
    // Adds only its linked video.
    bool addsOnlySingle() const { return justOne && single.has_value(); }

    // Shows a listing: a playlist or channel arrives all picked, closed and
    // grouped; a web page open and ungrouped, picked only when it holds one.
    void show(Resolver::Listing listing);
    // Look-up links of the unconfirmed listed videos, picked or not.
    QStringList unconfirmed(bool picked) const;
    // Merges one peek reply into the listing.
    void apply(const Resolver::Peek& reply);
    // Merges a batch of peek replies, in order, in one pass over the
    // listing; tells whether any of them answered one of its videos.
    bool apply(const std::vector<Resolver::Peek>& replies);
    // The videos this row adds.
    std::vector<VideoMeta> chosen() const;
    // The listed videos shown to the user (not the unconfirmed maybes).
    std::vector<SearchResult> visible() const;
    // 0 waiting, 1 looking, 2 found, 4 failed, 3 + 4 × listed videos.
    int stateCode() const;

    bool operator==(const AddItem&) const = default;
};

} // namespace orvane
