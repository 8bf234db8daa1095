// The desktop's sync rules: which videos it sends by itself, whether it acts
// on links sent from a phone, and when it cleans the folder up. Defaults come
// only from the default constructor; a rules object read from a file must
// carry all five keys.
#pragma once

#include "Platform/Json/JsonCore.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::sync {

struct SyncRules {
    std::int64_t upNextCount = 3;         // first unfinished Up Next videos sent
    std::vector<std::string> collections; // UUID texts of collections sent whole
    bool removeFinished = true;           // a day after a video is finished
    double limitGB = 15;                  // budget of the automatic sends, 10^9 bytes
    bool acceptLinks = true;              // act on links sent from a phone

    static SyncRules fromJson(const json::ObjectReader& reader);
    void toJson(json::ObjectWriter& writer) const;
    bool operator==(const SyncRules&) const = default;
};

} // namespace orvane::sync
