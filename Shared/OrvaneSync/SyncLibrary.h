// The desktop's summary of its library, "Library.json" at the folder's root:
// Up Next, the collections and the rules in force, as the phone knows them.
#pragma once

#include "SyncRules.h"
#include "SyncTime.h"

#include <string>
#include <vector>

namespace orvane::sync {

struct SyncLibrary {
    struct Collection {
        std::string id; // UUID text, upper-case
        std::string name;
        std::vector<std::string> videos; // newest first

        static Collection fromJson(const json::ObjectReader& reader);
        void toJson(json::ObjectWriter& writer) const;
        bool operator==(const Collection&) const = default;
    };

    std::vector<std::string> upNext; // in play order
    std::vector<Collection> collections;
    SyncRules rules;
    std::string mac; // the desktop's name
    SyncTime updated{};

    static SyncLibrary fromJson(const json::ObjectReader& reader);
    void toJson(json::ObjectWriter& writer) const;
    bool operator==(const SyncLibrary&) const = default;
};

} // namespace orvane::sync
