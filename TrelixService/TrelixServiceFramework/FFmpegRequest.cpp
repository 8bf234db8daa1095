/*
 * Builds and recognises the tokens that stand for files and scratch folders in a job's arguments,
 * and carries a request through keyed coding. scratchToken and scratch are counterparts: the UUID
 * text and the retained flag that one writes are what the other reads back. Encoding and decoding
 * share two keys, and one unusable value voids the whole request.
 */
#include "TrelixServiceFramework/FFmpegRequest.h"

namespace trelix {

FFmpegRequest::FFmpegRequest(std::string request, std::vector<std::string> arguments)
    : request_(std::move(request)), arguments_(std::move(arguments)) {}

std::string FFmpegRequest::token(const UUID& uuid) {
    return std::string(tokenPrefix) + uuid.text() + std::string(tokenTerminator);
}

// The marker sits between prefix and UUID, exactly where scratch looks for it, so the two
// functions must change together.
std::string FFmpegRequest::scratchToken(const UUID& uuid, bool retained) {
    return std::string(scratchTokenPrefix) +
           (retained ? std::string(scratchRetainedMarker) : std::string()) + uuid.text() +
           std::string(tokenTerminator);
}

std::optional<FFmpegRequest::Scratch> FFmpegRequest::scratch(std::string_view argument) {
    // substr clamps its length, so an argument shorter than the prefix just compares unequal. Past
    // this test the argument is at least as long as the prefix, which keeps the next substr in
    // range.
    if (argument.substr(0, scratchTokenPrefix.size()) != scratchTokenPrefix)
        return std::nullopt;
    std::string_view rest = argument.substr(scratchTokenPrefix.size());
    if (!rest.empty() && rest.back() == '\x01')
        rest.remove_suffix(1);
    bool retained = false;
    if (rest.substr(0, scratchRetainedMarker.size()) == scratchRetainedMarker) {
        rest.remove_prefix(scratchRetainedMarker.size());
        retained = true;
    }
    // The parse is only a check; its value is dropped and the original spelling returned.
    if (!UUID::parse(rest))
        return std::nullopt;
    return Scratch{std::string(rest), retained};
}

const linkwell::WireClass& FFmpegRequest::codingClass() {
    static const linkwell::WireClass instance(
        "TrelixServiceFramework.FFmpegRequest",
        [](const linkwell::KeyedUnarchiver& unarchiver) -> std::shared_ptr<const Codable> {
            auto request = decode(unarchiver);
            if (!request)
                return nullptr;
            return std::make_shared<const FFmpegRequest>(std::move(*request));
        });
    return instance;
}

void FFmpegRequest::encode(linkwell::KeyedArchiver& archiver) const {
    using linkwell::Object;
    archiver.encodeObject("request", Object::string(request_));
    Object::Array list;
    list.reserve(arguments_.size());
    for (const auto& argument : arguments_)
        list.push_back(Object::string(argument));
    archiver.encodeObject("arguments", Object::array(std::move(list)));
}

std::optional<FFmpegRequest> FFmpegRequest::decode(const linkwell::KeyedUnarchiver& unarchiver) {
    using linkwell::WireClass;
    auto request = unarchiver.decodeObject("request", linkwell::ClassSet{&WireClass::string()});
    auto list = unarchiver.decodeObject(
        "arguments", linkwell::ClassSet{&WireClass::array(), &WireClass::string()});
    const std::string* word = request.asString();
    const auto* items = list.asArray();
    if (!word || !items)
        return std::nullopt;
    std::vector<std::string> arguments;
    arguments.reserve(items->size());
    for (const auto& item : *items) {
        // A single item that is not a text refuses the request; skipping it would shift the
        // arguments behind it.
        const std::string* text = item.asString();
        if (!text)
            return std::nullopt;
        arguments.push_back(*text);
    }
    return FFmpegRequest(*word, std::move(arguments));
}

} // namespace trelix
