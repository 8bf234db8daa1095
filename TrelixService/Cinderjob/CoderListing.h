// The decoder and encoder listings share one layout: a kind letter, five
// capability flags, the coder's name and its description.
#pragma once

#include "Cinderjob/CoderEntry.h"
#include "Cinderjob/ListingMatch.h"

#include <string_view>
#include <utility>

namespace cinderjob::CoderListing {

// The name needs at least two characters and must not start with "=", which keeps out legend lines
// such as " V..... = Video". A line without a description still matches.
inline constexpr std::string_view pattern =
    R"(^\h(?<Support>[VASFXBD\.]{6})\h+(?<Format>[^=\s]\S+)(?:\h+(?<Description>.*))?$)";

using Support = CoderEntry::Support;

// Each row pairs a column, counted from 0, with its letter. The column matters because "S" means
// subtitle in column 0 and slice-level multithreading in column 2; "V....D" gives video and
// directRenderingMethod1Supported.
inline constexpr FlagLetter<Support> flags[] = {
    {0, 'V', Support::video},
    {0, 'A', Support::audio},
    {0, 'S', Support::subtitle},
    {1, 'F', Support::frameLevelMultithreading},
    {2, 'S', Support::sliceLevelMultithreading},
    {3, 'X', Support::experimentalCodec},
    {4, 'B', Support::drawHorizontalBandSupported},
    {5, 'D', Support::directRenderingMethod1Supported},
};

// These words end up in the JSON of both the decoder and the encoder handler.
inline constexpr std::pair<Support, std::string_view> words[] = {
    {Support::video, "video"},
    {Support::audio, "audio"},
    {Support::subtitle, "subtitle"},
    {Support::frameLevelMultithreading, "frameLevelMultithreading"},
    {Support::sliceLevelMultithreading, "sliceLevelMultithreading"},
    {Support::experimentalCodec, "experimentalCodec"},
    {Support::drawHorizontalBandSupported, "drawHorizontalBandSupported"},
    {Support::directRenderingMethod1Supported, "directRenderingMethod1Supported"},
};

} // namespace cinderjob::CoderListing
