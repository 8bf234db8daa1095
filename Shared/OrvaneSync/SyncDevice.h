// One device taking part in sync: its record in "Devices"/<id>.json, written
// by that device alone.
#pragma once

#include "SyncTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::sync {

struct SyncDevice {
    enum class Kind { mac, iphone, ipad };

    std::string id; // also its file's stem
    std::string name;
    Kind kind = Kind::mac;
    SyncTime seen{};                     // when it last wrote its record
    std::vector<std::string> downloaded; // keys of the videos it holds
    std::optional<std::int64_t> freeBytes;

    static SyncDevice fromJson(const json::ObjectReader& reader);
    void toJson(json::ObjectWriter& writer) const;
    bool operator==(const SyncDevice&) const = default;
};

} // namespace orvane::sync

template <> struct orvane::json::EnumNames<orvane::sync::SyncDevice::Kind> {
    using Kind = orvane::sync::SyncDevice::Kind;
    static constexpr std::array names{
        std::pair{Kind::mac, "mac"},
        std::pair{Kind::iphone, "iphone"},
        std::pair{Kind::ipad, "ipad"},
    };
};
