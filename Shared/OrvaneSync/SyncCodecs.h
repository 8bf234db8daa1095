// How the sync records code their fields beyond the strict core's rules:
// identifiers as UUIDs, names that become file names checked as plain, and
// numbers kept as they are so that the writer can refuse a non-finite one.
#pragma once

#include "Platform/Json/JsonCore.h"
#include "TrelixServiceFramework/UUID.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::sync {

using Uuid = trelix::UUID;

// A name that can become one file name in a folder: not empty, not "." or
// "..", and without "/", "\" or NUL. A name from a record or another device
// that is not plain is never turned into a path.
bool isPlainName(std::string_view name);

// Read in either letter case, written upper-case; any other text fails.
struct UuidCodec {
    static Uuid decode(const json::Parsed& value, const std::string& path);
    static json::Value encode(const Uuid& uuid) { return uuid.text(); }
    static bool writable(const Uuid&) { return true; }
};

// A text that names a file: a video's file name, a video id, a device id.
struct PlainNameCodec {
    static std::string decode(const json::Parsed& value, const std::string& path);
    static json::Value encode(const std::string& name) { return name; }
    static bool writable(const std::string&) { return true; }
};
using PlainNameListCodec = json::VectorCodec<std::string, PlainNameCodec>;

// A JSON object keyed by plain names (video ids).
template <class T, class C = json::Codec<T>> struct PlainKeyMapCodec {
    static std::map<std::string, T> decode(const json::Parsed& value, const std::string& path) {
        if (value.is_object())
            for (auto it = value.begin(); it != value.end(); ++it)
                if (!isPlainName(it.key()))
                    throw json::DecodeError(path, "not a plain name: \"" + it.key() + "\"");
        return json::StringMapCodec<T, C>::decode(value, path);
    }
    static json::Value encode(const std::map<std::string, T>& items) {
        return json::StringMapCodec<T, C>::encode(items);
    }
    static bool writable(const std::map<std::string, T>&) { return true; }
};

// Seconds, fractions and gigabytes. Encoded as they are, a non-finite value
// included: the sync writer refuses the whole record then, where the core
// would quietly write 0.
struct NumberCodec {
    static double decode(const json::Parsed& value, const std::string& path) {
        return json::Codec<double>::decode(value, path);
    }
    static json::Value encode(double number) { return number; }
    static bool writable(double) { return true; }
};

} // namespace orvane::sync
