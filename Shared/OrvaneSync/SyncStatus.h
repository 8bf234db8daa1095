// The desktop's answer to a request, "Status"/<id>.json under the request's
// id, kept up to date until the request is done.
#pragma once

#include "SyncCodecs.h"
#include "SyncTime.h"

#include <optional>
#include <string>
#include <vector>

namespace orvane::sync {

struct SyncStatus {
    enum class State { working, downloading, sending, ready, failed };

    Uuid id; // the request's
    State state = State::working;
    std::optional<std::string> title;
    std::optional<double> fraction;  // downloading and sending: the copy's progress
    std::vector<std::string> videos; // keys of the videos the request concerns
    std::optional<std::string> message;
    SyncTime updated{};

    static SyncStatus fromJson(const json::ObjectReader& reader);
    void toJson(json::ObjectWriter& writer) const;
    bool operator==(const SyncStatus&) const = default;
};

} // namespace orvane::sync

template <> struct orvane::json::EnumNames<orvane::sync::SyncStatus::State> {
    using State = orvane::sync::SyncStatus::State;
    static constexpr std::array names{
        std::pair{State::working, "working"}, std::pair{State::downloading, "downloading"},
        std::pair{State::sending, "sending"}, std::pair{State::ready, "ready"},
        std::pair{State::failed, "failed"},
    };
};
