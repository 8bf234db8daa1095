/*
 * Turns one log line's level, text and indentation into a readable message, JSON and a keyed
 * archive, and reads the last two back. The level passes through rawValue and domainFromRawValue
 * on each of these paths, so text, JSON and archive share one spelling. The JSON reader gives up
 * on an unusable member, while the archive reader puts a default in its place.
 */
#include "TrelixServiceFramework/FFmpegStatus.h"

#include "TrelixServiceFramework/JSONValues.h"

#include <nlohmann/json.hpp>

namespace trelix {

std::string_view FFmpegStatus::rawValue(Domain domain) {
    return ffmpegLogDomainWord(domain);
}

std::optional<FFmpegStatus::Domain> FFmpegStatus::domainFromRawValue(std::string_view word) {
    return ffmpegLogDomain(word);
}

FFmpegStatus::FFmpegStatus(Domain domain, std::string message, std::int64_t indent)
    : domain_(domain), message_(std::move(message)), indent_(indent) {}

std::string FFmpegStatus::errorDescription() const {
    return "The operation could not be completed (" + description() + ")";
}

std::string FFmpegStatus::description() const {
    return std::string(rawValue(domain_)) + ": " + message_;
}

nlohmann::json FFmpegStatus::toJSON() const {
    // Each inner pair starts with a string, so nlohmann builds an object from this list and not an
    // array.
    return nlohmann::json{
        {"domain", rawValue(domain_)}, {"message", message_}, {"indent", indent_}};
}

std::optional<FFmpegStatus> FFmpegStatus::fromJSON(const nlohmann::json& value) {
    if (!value.is_object())
        return std::nullopt;
    const auto* domain = json_values::member(value, "domain");
    const auto* message = json_values::member(value, "message");
    const auto* indent = json_values::member(value, "indent");
    // indent is tested here only for presence; integer() below judges its kind and range.
    if (!domain || !domain->is_string() || !message || !message->is_string() || !indent)
        return std::nullopt;
    // get_ref throws on a type mismatch, so the is_string test above has to come first.
    auto parsedDomain = domainFromRawValue(domain->get_ref<const std::string&>());
    auto parsedIndent = json_values::integer(*indent);
    if (!parsedDomain || !parsedIndent)
        return std::nullopt;
    return FFmpegStatus(*parsedDomain, message->get<std::string>(), *parsedIndent);
}

const linkwell::WireClass& FFmpegStatus::codingClass() {
    static const linkwell::WireClass instance(
        "TrelixServiceFramework.FFmpegStatus", [](const linkwell::KeyedUnarchiver& unarchiver) {
            return std::make_shared<const FFmpegStatus>(decode(unarchiver));
        });
    return instance;
}

void FFmpegStatus::encode(linkwell::KeyedArchiver& archiver) const {
    archiver.encodeObject("domain", linkwell::Object::string(std::string(rawValue(domain_))));
    archiver.encodeObject("message", linkwell::Object::string(message_));
    archiver.encodeInteger("indent", indent_);
}

FFmpegStatus FFmpegStatus::decode(const linkwell::KeyedUnarchiver& unarchiver) {
    linkwell::ClassSet text{&linkwell::WireClass::string()};
    Domain domain = Domain::unkown;
    const linkwell::Object word = unarchiver.decodeObject("domain", text);
    // Two cases end in unkown: no text under the key, which leaves the initial value, and a text
    // that is not a known word, which value_or catches.
    if (const std::string* raw = word.asString())
        domain = domainFromRawValue(*raw).value_or(Domain::unkown);
    std::string message;
    const linkwell::Object decodedMessage = unarchiver.decodeObject("message", text);
    if (const std::string* m = decodedMessage.asString())
        message = *m;
    return FFmpegStatus(domain, std::move(message), unarchiver.decodeInteger("indent").value_or(0));
}

} // namespace trelix
