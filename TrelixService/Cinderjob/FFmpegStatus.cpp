/*
 * Classifies a log line as a levelled message, a system-log line or other text, and carries it as
 * a domain, a message and an indent. from() runs one pattern with three alternatives and tells
 * them apart by which named group holds a value. It reads match 0 only, so a call yields at most
 * one status.
 */
#include "Cinderjob/FFmpegStatus.h"

#include "Cinderjob/MatchRegularExpression.h"
#include "Cinderjob/TaskLog.h"

namespace cinderjob {
namespace {

using Domain = FFmpegStatus::Error::Domain;

// A line with one of FFmpeg's bracketed level words (every word its logger
// prints), a line in the system log's own format, or any other line.
constexpr std::string_view pattern =
    R"((?:^.*\[(?<Domain>quiet|panic|fatal|error|warning|info|verbose|debug|trace)\]\s(?<Indent>\s*)(?:\:\s)*(?<Message>.*?)\s*$))"
    R"(|(?:^(?<oslog>(?<oslogtimestamp>\d{4}-\d{2}-\d{2}\s\d{2}:\d{2}:\d{2}\.\d{6}\+\d{4})(?:\s)(?<oslogprocess>\S*)\s(?<oslogmessage>.*))$))"
    R"(|(?:^(?<Unknown>.*)$))";

} // namespace

std::string_view FFmpegStatus::word(Error::Domain domain) {
    return trelix::ffmpegLogDomainWord(domain);
}

std::optional<FFmpegStatus::Error::Domain> FFmpegStatus::domain(std::string_view word) {
    return trelix::ffmpegLogDomain(word);
}

std::optional<FFmpegStatus> FFmpegStatus::from(std::string_view line) {
    const auto match = MatchRegularExpression::make(
        line, pattern, MatchRegularExpression::Options::anchorsMatchLines);
    if (!match || match->matches().empty()) {
        TaskLog::error("Invalid ffmpeg error output; unexpected format");
        return std::nullopt;
    }
    const auto& matches = match->matches();
    FFmpegStatus result;
    // The last alternative takes whatever the first two refuse, so plain text becomes a status of
    // its own rather than an error. This group and "oslog" are tested before "Domain" is read,
    // since that belongs to the levelled alternative alone.
    if (auto unknown = matches.value(0, "Unknown")) {
        result.status = {Domain::unkown, std::move(*unknown), 0};
        return result;
    }
    if (auto oslog = matches.value(0, "oslog")) {
        result.status = {Domain::os_log, std::move(*oslog), 0};
        return result;
    }
    const std::string word = matches(0, "Domain");
    const auto level = domain(word);
    // The level words stand both in the pattern and behind domain(); a word added only to the
    // pattern ends up here and gives no status.
    if (!level) {
        TaskLog::error("Unknown error type in ffmpeg error output; unexpected label \"" + word +
                       "\"");
        return std::nullopt;
    }
    std::string message = matches(0, "Message");
    if (message.empty()) {
        return std::nullopt;
    }
    // The pattern consumes one blank after the bracket before Indent begins, so "[info]   Stream"
    // with three blanks gives an indent of 2.
    const auto indent = static_cast<std::int64_t>(matches(0, "Indent").size());
    result.status = {*level, std::move(message), indent};
    return result;
}

HandlerJSON::Value FFmpegStatus::toJSON() const {
    return {{"status",
             {{"domain", std::string(word(status.domain))},
              {"message", status.message},
              {"indent", status.indent}}}};
}

} // namespace cinderjob
