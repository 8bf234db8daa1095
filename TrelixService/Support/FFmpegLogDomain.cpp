/*
 * Translates between levels and wire words through one table indexed by the enum's numeric value,
 * so enum and table must keep the same order and length.
 */
#include "Support/FFmpegLogDomain.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace trelix {
namespace {

// In the order of the cases.
constexpr std::array<std::string_view, 11> domainWords = {"unkown",  "os_log", "quiet",   "panic",
                                                          "fatal",   "error",  "warning", "info",
                                                          "verbose", "debug",  "trace"};

} // namespace

std::string_view ffmpegLogDomainWord(FFmpegLogDomain domain) {
    const auto index = static_cast<std::size_t>(domain);
    // A negative value becomes a huge index in the cast above, so it too falls back to the first
    // word.
    return index < domainWords.size() ? domainWords[index] : domainWords.front();
}

std::optional<FFmpegLogDomain> ffmpegLogDomain(std::string_view word) {
    const auto found = std::find(domainWords.begin(), domainWords.end(), word);
    if (found == domainWords.end()) {
        return std::nullopt;
    }
    return static_cast<FFmpegLogDomain>(found - domainWords.begin());
}

} // namespace trelix
