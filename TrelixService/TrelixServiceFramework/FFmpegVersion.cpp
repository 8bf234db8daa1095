/*
 * Carries the build report, four fixed texts and a table of library versions, to JSON and keyed
 * archives and back. Both readers first build a version from the four texts and then fill its
 * public libraries map. They treat bad input differently: fromJSON returns nothing at the first
 * unusable member, while decode keeps whatever texts it can read and falls back to empty values.
 */
#include "TrelixServiceFramework/FFmpegVersion.h"

#include "TrelixServiceFramework/JSONValues.h"

#include <nlohmann/json.hpp>

namespace trelix {

FFmpegVersion::FFmpegVersion(std::string version, std::string compiler, std::string ffmpegCopyright,
                             std::string configuration)
    : version_(std::move(version)), compiler_(std::move(compiler)),
      ffmpegCopyright_(std::move(ffmpegCopyright)), configuration_(std::move(configuration)) {}

nlohmann::json FFmpegVersion::toJSON() const {
    // An empty libraries map becomes an empty JSON object, not null, so a report without libraries
    // still passes the is_object test in fromJSON.
    return nlohmann::json{{"version", version_},
                          {"compiler", compiler_},
                          {"ffmpegCopyright", ffmpegCopyright_},
                          {"configuration", configuration_},
                          {"libraries", libraries}};
}

std::optional<FFmpegVersion> FFmpegVersion::fromJSON(const nlohmann::json& value) {
    using json_values::member;
    if (!value.is_object())
        return std::nullopt;
    // The order must match the constructor's parameters, because texts is handed over by position:
    // keys[2], "ffmpegCopyright", fills texts[2] and so the third parameter.
    const char* keys[] = {"version", "compiler", "ffmpegCopyright", "configuration"};
    std::string texts[4];
    for (int i = 0; i < 4; ++i) {
        const auto* m = member(value, keys[i]);
        if (!m || !m->is_string())
            return std::nullopt;
        texts[i] = m->get<std::string>();
    }
    const auto* libraries = member(value, "libraries");
    if (!libraries || !libraries->is_object())
        return std::nullopt;
    FFmpegVersion version(texts[0], texts[1], texts[2], texts[3]);
    // An empty object skips the loop and is accepted. A value that is not a text discards the
    // version built so far, texts included.
    for (const auto& [name, text] : libraries->items()) {
        if (!text.is_string())
            return std::nullopt;
        version.libraries[name] = text.get<std::string>();
    }
    return version;
}

const linkwell::WireClass& FFmpegVersion::codingClass() {
    // Built once, on the first call, and returned by reference, so each caller that takes its
    // address gets the same one.
    static const linkwell::WireClass instance(
        "TrelixServiceFramework.FFmpegVersion", [](const linkwell::KeyedUnarchiver& unarchiver) {
            return std::make_shared<const FFmpegVersion>(decode(unarchiver));
        });
    return instance;
}

void FFmpegVersion::encode(linkwell::KeyedArchiver& archiver) const {
    using linkwell::Object;
    archiver.encodeObject("version", Object::string(version_));
    archiver.encodeObject("compiler", Object::string(compiler_));
    archiver.encodeObject("ffmpegCopyright", Object::string(ffmpegCopyright_));
    archiver.encodeObject("configuration", Object::string(configuration_));
    Object::Dictionary table;
    for (const auto& [name, text] : libraries)
        table.emplace(name, Object::string(text));
    archiver.encodeObject("libraries", Object::dictionary(std::move(table)));
}

FFmpegVersion FFmpegVersion::decode(const linkwell::KeyedUnarchiver& unarchiver) {
    using linkwell::WireClass;
    linkwell::ClassSet text{&WireClass::string()};
    // Returns a copy, since the decoded object lives only until the lambda ends. A missing or
    // unusable key gives an empty text without affecting the other three.
    auto read = [&](const char* key) {
        const linkwell::Object decoded = unarchiver.decodeObject(key, text);
        const std::string* value = decoded.asString();
        return value ? *value : std::string();
    };
    // C++ leaves the order of these four reads open; it does not matter, as each one looks up its
    // own key.
    FFmpegVersion version(read("version"), read("compiler"), read("ffmpegCopyright"),
                          read("configuration"));
    auto table = unarchiver.decodeObject(
        "libraries", linkwell::ClassSet{&WireClass::dictionary(), &WireClass::string()});
    if (auto* entries = table.asDictionary()) {
        // The table is gathered aside and taken over whole or not at all. With "a" a text and "b"
        // a nested dictionary, which the class set admits, libraries stays empty instead of
        // holding only "a"; the four texts are kept either way.
        std::map<std::string, std::string> libraries;
        bool allTexts = true;
        for (const auto& [name, value] : *entries) {
            if (auto* s = value.asString())
                libraries[name] = *s;
            else
                allTexts = false;
        }
        if (allTexts)
            version.libraries = std::move(libraries);
    }
    return version;
}

bool FFmpegVersion::operator==(const FFmpegVersion& o) const {
    return version_ == o.version_ && compiler_ == o.compiler_ &&
           ffmpegCopyright_ == o.ffmpegCopyright_ && configuration_ == o.configuration_ &&
           libraries == o.libraries;
}

} // namespace trelix
