// One log line of a running job, as the task reports it and the service
// forwards it to the client.
#pragma once

#include "Linkwell/Coding.h"
#include "Support/FFmpegLogDomain.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace trelix {

class FFmpegStatus : public linkwell::Codable {
public:
    // The line's level. unkown (spelled so on the wire) is a line of no known
    // form, os_log one in the system log's own format; the rest are FFmpeg's.
    using Domain = FFmpegLogDomain;
    static std::string_view rawValue(Domain domain);
    // Exactly the eleven words, case-sensitive.
    static std::optional<Domain> domainFromRawValue(std::string_view word);

    FFmpegStatus(Domain domain, std::string message, std::int64_t indent);

    Domain domain() const { return domain_; }
    const std::string& message() const { return message_; }
    // Blanks before the text in FFmpeg's line: the depth of indentation.
    std::int64_t indent() const { return indent_; }

    // "The operation could not be completed (<domain>: <message>)".
    std::string errorDescription() const;
    // "<domain>: <message>".
    std::string description() const;

    // JSON with the keys "domain", "message" and "indent", all required.
    nlohmann::json toJSON() const;
    static std::optional<FFmpegStatus> fromJSON(const nlohmann::json& value);

    // Keyed coding; decoding never fails (missing or unusable values take
    // unkown, empty text and 0).
    static const linkwell::WireClass& codingClass();
    const linkwell::WireClass& wireClass() const override { return codingClass(); }
    void encode(linkwell::KeyedArchiver& archiver) const override;
    static FFmpegStatus decode(const linkwell::KeyedUnarchiver& unarchiver);

    bool operator==(const FFmpegStatus& other) const {
        return domain_ == other.domain_ && message_ == other.message_ && indent_ == other.indent_;
    }

private:
    Domain domain_;
    std::string message_;
    std::int64_t indent_;
};

} // namespace trelix
