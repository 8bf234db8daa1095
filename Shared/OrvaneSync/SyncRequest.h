// A request a phone or tablet writes into "Requests"/<id>.json: add a link,
// replace the rules, send or take back one video. The desktop answers with
// the SyncStatus of the same id.
#pragma once

#include "SyncCodecs.h"
#include "SyncRules.h"
#include "SyncTime.h"

#include <optional>
#include <string>

namespace orvane::sync {

struct SyncRequest {
    enum class Kind { add, rules, send, unsend };

    Uuid id;
    Kind kind = Kind::add;
    std::optional<std::string> url;        // add: the link
    std::optional<std::string> collection; // add: UUID text of the target collection
    bool upNext = false;                   // add: append to Up Next; required in every kind
    std::optional<std::string> video;      // send, unsend: the video key
    std::optional<SyncRules> rules;        // rules: the complete new rules
    std::string device;                    // the requesting device's id
    std::string deviceName;
    SyncTime created{};

    static SyncRequest fromJson(const json::ObjectReader& reader);
    void toJson(json::ObjectWriter& writer) const;
    bool operator==(const SyncRequest&) const = default;
};

} // namespace orvane::sync

template <> struct orvane::json::EnumNames<orvane::sync::SyncRequest::Kind> {
    using Kind = orvane::sync::SyncRequest::Kind;
    static constexpr std::array names{
        std::pair{Kind::add, "add"},
        std::pair{Kind::rules, "rules"},
        std::pair{Kind::send, "send"},
        std::pair{Kind::unsend, "unsend"},
    };
};
