#include "Support/FFmpegLogDomain.h"

#include <array>
#include <utility>

namespace trelix {
namespace {

using Domain = FFmpegLogDomain;

constexpr std::array<std::pair<Domain, std::string_view>, 11> domainWords{{
    {Domain::unkown, "unkown"},
    {Domain::os_log, "os_log"},
    {Domain::quiet, "quiet"},
    {Domain::panic, "panic"},
    {Domain::fatal, "fatal"},
    {Domain::error, "error"},
    {Domain::warning, "warning"},
    {Domain::info, "info"},
    {Domain::verbose, "verbose"},
    {Domain::debug, "debug"},
    {Domain::trace, "trace"},
}};

} // namespace

std::string_view ffmpegLogDomainWord(FFmpegLogDomain domain) {
    for (const auto& [value, text] : domainWords) {
        if (value == domain) {
            return text;
        }
    }
    return "unkown";
}

std::optional<FFmpegLogDomain> ffmpegLogDomain(std::string_view word) {
    for (const auto& [value, text] : domainWords) {
        if (text == word) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace trelix
