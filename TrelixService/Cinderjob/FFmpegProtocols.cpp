/*
 * Sorts the names in ffmpeg's protocol listing into an input and an output list. from() walks the
 * matches in order and remembers the last section header, because a name's own match doesn't say
 * which list it belongs to; toJSON() writes both lists under one key.
 */
#include "Cinderjob/FFmpegProtocols.h"

#include "Cinderjob/ListingMatch.h"

namespace cinderjob {
namespace {

// A section header, or a name indented by two blanks. A line of two blanks
// and nothing else is no entry.
constexpr std::string_view pattern =
    R"((?:(?:(?<Input>Input):\n)+|(?:(?<Output>Output):\n)+)|^\h\h(?<Protocol>\S+)$)";

} // namespace

std::optional<FFmpegProtocols> FFmpegProtocols::from(std::string_view listing) {
    const auto matches =
        matchListing(listing, pattern, "Invalid ffmpeg protocol output; unexpected format");
    if (!matches) {
        return std::nullopt;
    }
    // A name met while this is still none joins neither list. A header only switches the section,
    // so names after a second "Input:" are added to the same input list.
    enum class Section { none, input, output } section = Section::none;
    FFmpegProtocols result;
    for (std::size_t i = 0; i < matches->count(); ++i) {
        if (matches->value(i, "Input")) {
            section = Section::input;
        } else if (matches->value(i, "Output")) {
            section = Section::output;
        } else if (section == Section::input) {
            result.protocols.input.push_back((*matches)(i, "Protocol"));
        } else if (section == Section::output) {
            result.protocols.output.push_back((*matches)(i, "Protocol"));
        }
    }
    return result;
}

HandlerJSON::Value FFmpegProtocols::toJSON() const {
    return {{"protocols", {{"input", protocols.input}, {"output", protocols.output}}}};
}

} // namespace cinderjob
