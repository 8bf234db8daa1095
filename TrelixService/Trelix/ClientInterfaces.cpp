/*
 * Prepares the invoke and status interfaces for the client: each starts from the description in
 * TrelixInterfaces and then sets the classes accepted for one argument. FFmpegStatus and
 * FFmpegVersion get wire classes built here, whose decoders read the keyed fields and fill in
 * defaults for absent ones, so an incomplete object still decodes.
 */
#include "Trelix/ClientInterfaces.h"

#include "TrelixServiceFramework/FFmpegStatus.h"
#include "TrelixServiceFramework/FFmpegVersion.h"
#include "TrelixServiceFramework/TrelixInterfaces.h"

namespace trelix::client_interfaces {
namespace {

using linkwell::ClassSet;
using linkwell::KeyedUnarchiver;
using linkwell::Object;
using linkwell::WireClass;

// A value that is not text gives an empty result, which the callers replace with a default. The
// string is copied because the pointer must not be used after value is gone.
std::optional<std::string> text(const KeyedUnarchiver& unarchiver, const char* key) {
    const Object value = unarchiver.decodeObject(key, ClassSet{&WireClass::string()});
    if (const std::string* string = value.asString())
        return *string;
    return std::nullopt;
}

// The same readings as the framework's own decoders.
const WireClass& statusClass() {
    // Built once, on the first call, and kept until the program ends, so the address put into a
    // ClassSet in status() stays valid.
    static const WireClass instance(
        FFmpegStatus::codingClass().name(), [](const KeyedUnarchiver& unarchiver) {
            // A domain that is absent or not recognised becomes Domain::unkown instead of failing
            // the object.
            auto domain = FFmpegStatus::domainFromRawValue(text(unarchiver, "domain").value_or(""));
            return std::make_shared<const FFmpegStatus>(
                domain.value_or(FFmpegStatus::Domain::unkown),
                text(unarchiver, "message").value_or(""),
                unarchiver.decodeInteger("indent").value_or(0));
        });
    return instance;
}

const WireClass& versionClass() {
    static const WireClass instance(
        FFmpegVersion::codingClass().name(), [](const KeyedUnarchiver& unarchiver) {
            auto version = std::make_shared<FFmpegVersion>(
                text(unarchiver, "version").value_or(""), text(unarchiver, "compiler").value_or(""),
                text(unarchiver, "ffmpegCopyright").value_or(""),
                text(unarchiver, "configuration").value_or(""));
            const Object table = unarchiver.decodeObject(
                "libraries", ClassSet{&WireClass::dictionary(), &WireClass::string()});
            if (const auto* entries = table.asDictionary()) {
                std::map<std::string, std::string> libraries;
                // The table is taken whole or not at all: with {"a": "1", "b": 2} the number
                // clears the flag and libraries is left as constructed, without "a".
                bool allTexts = true;
                for (const auto& [name, value] : *entries) {
                    if (const auto* string = value.asString())
                        libraries[name] = *string;
                    else
                        allTexts = false;
                }
                if (allTexts)
                    version->libraries = std::move(libraries);
            }
            // The object had to be mutable while libraries was filled in; from here on it is
            // shared as const.
            return std::shared_ptr<const FFmpegVersion>(std::move(version));
        });
    return instance;
}

} // namespace

linkwell::Interface invoke() {
    auto interface = TrelixInterfaces::invoke();
    // versionClass() is listed beside the plain value classes so that an FFmpegVersion is decoded
    // by the reader above.
    interface.setClasses(ClassSet{&WireClass::dictionary(), &WireClass::array(),
                                  &WireClass::string(), &WireClass::number(), &WireClass::data(),
                                  &WireClass::date(), &WireClass::null(), &versionClass()},
                         TrelixInterfaces::invokeSelector(), 0, true);
    return interface;
}

linkwell::Interface status() {
    auto interface = TrelixInterfaces::status();
    interface.setClasses(ClassSet{&statusClass()}, TrelixInterfaces::statusSelector, 0, false);
    return interface;
}

} // namespace trelix::client_interfaces
