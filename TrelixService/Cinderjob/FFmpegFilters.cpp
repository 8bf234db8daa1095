#include "Cinderjob/FFmpegFilters.h"

#include "Cinderjob/ListingMatch.h"

namespace cinderjob {
namespace {

using Support = FFmpegFilters::Support;

// One blank, the timeline and slice flags, then the command flag that
// FFmpeg 5.1 prints as a third column (read but not reported), the name, the
// workflow and the description. Columns are separated by blanks only.
constexpr std::string_view pattern =
    R"(^\h(?<Support>[TS\.]{2}[C\.]?)\h+(?<Filter>\S+)\h+(?<Workflow>\S+)(?:\h+(?<Description>.*))?$)";

constexpr FlagLetter<Support> flags[] = {
    {0, 'T', Support::timeline},
    {1, 'S', Support::slice},
};

constexpr std::pair<Support, std::string_view> words[] = {
    {Support::timeline, "timeline"},
    {Support::slice, "slice"},
};

} // namespace

std::optional<FFmpegFilters> FFmpegFilters::from(std::string_view listing) {
    const auto matches =
        matchListing(listing, pattern, "Invalid ffmpeg filter output; unexpected format");
    if (!matches) {
        return std::nullopt;
    }
    FFmpegFilters result;
    for (std::size_t i = 0; i < matches->count(); ++i) {
        result.filters.push_back({(*matches)(i, "Filter"), (*matches)(i, "Description"),
                                  (*matches)(i, "Workflow"),
                                  readFlags<Support>((*matches)(i, "Support"), flags)});
    }
    return result;
}

HandlerJSON::Value FFmpegFilters::toJSON() const {
    HandlerJSON::Value list = HandlerJSON::Value::array();
    for (const auto& filter : filters) {
        list.push_back({{"filter", filter.filter},
                        {"description", filter.description},
                        {"workflow", filter.workflow},
                        {"support", supportWords(filter.support, words)}});
    }
    return {{"filters", list}};
}

} // namespace cinderjob
