/*
 * Turns the one-word lines of ffmpeg's bitstream filter listing into a list of names, and that
 * list into a JSON object. The names keep the order of the matches, and when matchListing gives
 * nothing, from gives nothing too.
 */
#include "Cinderjob/FFmpegBitstreamFilters.h"

#include "Cinderjob/ListingMatch.h"

namespace cinderjob {
namespace {

// Every line that is one word, except the title.
constexpr std::string_view pattern = R"(^(?<Filter>(?!Bitstream filters:)\S+)$)";

} // namespace

std::optional<FFmpegBitstreamFilters> FFmpegBitstreamFilters::from(std::string_view listing) {
    const auto matches =
        matchListing(listing, pattern, "Invalid ffmpeg bitstream output; unexpected format");
    if (!matches) {
        return std::nullopt;
    }
    FFmpegBitstreamFilters result;
    for (std::size_t i = 0; i < matches->count(); ++i) {
        result.bitstreamFilters.push_back((*matches)(i, "Filter"));
    }
    return result;
}

HandlerJSON::Value FFmpegBitstreamFilters::toJSON() const {
    return {{"bitstreamFilters", bitstreamFilters}};
}

} // namespace cinderjob
