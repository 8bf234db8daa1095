// The decoder and encoder listings share one layout: a kind letter, five
// capability flags, the coder's name and its description.
#pragma once

#include "Cinderjob/HandlerJSON.h"
#include "Cinderjob/ListingMatch.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cinderjob::CoderListing {

inline constexpr std::string_view pattern =
    R"(^\h(?<Support>[VASFXBD\.]{6})\h+(?<Format>[^=\s]\S+)(?:\h+(?<Description>.*))?$)";

// Support is FFmpegDecoders::Support or FFmpegEncoders::Support (the same
// eight cases); Entry has the fields format, description and support.
template <class Support>
constexpr FlagLetter<Support> flags[] = {
    {0, 'V', Support::video},
    {0, 'A', Support::audio},
    {0, 'S', Support::subtitle},
    {1, 'F', Support::frameLevelMultithreading},
    {2, 'S', Support::sliceLevelMultithreading},
    {3, 'X', Support::experimentalCodec},
    {4, 'B', Support::drawHorizontalBandSupported},
    {5, 'D', Support::directRenderingMethod1Supported},
};

template <class Support>
constexpr std::pair<Support, std::string_view> words[] = {
    {Support::video, "video"},
    {Support::audio, "audio"},
    {Support::subtitle, "subtitle"},
    {Support::frameLevelMultithreading, "frameLevelMultithreading"},
    {Support::sliceLevelMultithreading, "sliceLevelMultithreading"},
    {Support::experimentalCodec, "experimentalCodec"},
    {Support::drawHorizontalBandSupported, "drawHorizontalBandSupported"},
    {Support::directRenderingMethod1Supported, "directRenderingMethod1Supported"},
};

template <class Entry, class Support>
std::optional<std::vector<Entry>> parse(std::string_view listing, std::string_view failureMessage) {
    const auto matches = matchListing(listing, pattern, failureMessage);
    if (!matches) {
        return std::nullopt;
    }
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < matches->count(); ++i) {
        entries.push_back({(*matches)(i, "Format"), (*matches)(i, "Description"),
                           readFlags<Support>((*matches)(i, "Support"), flags<Support>)});
    }
    return entries;
}

template <class Support, class Entry> HandlerJSON::Value toJSON(const std::vector<Entry>& entries) {
    HandlerJSON::Value list = HandlerJSON::Value::array();
    for (const auto& entry : entries) {
        list.push_back({{"format", entry.format},
                        {"description", entry.description},
                        {"support", supportWords(entry.support, words<Support>)}});
    }
    return list;
}

} // namespace cinderjob::CoderListing
