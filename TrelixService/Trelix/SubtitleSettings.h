// How the subtitle streams of an output are written.
#pragma once

#include "Trelix/Codecs.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace trelix {

struct SubtitleSettings {
    std::optional<SubtitleCodec> codec;
    // Written into the stream's metadata as "language=…".
    std::optional<std::string> language;
    std::map<std::string, std::string> encoderOptions;
    bool isDisabled = false;
    std::vector<std::string> additionalOptions;

    static SubtitleSettings copy() { return {SubtitleCodec::copy, {}, {}, false, {}}; }
    // MP4 timed text.
    static SubtitleSettings movText() { return {SubtitleCodec::movText, {}, {}, false, {}}; }
    static SubtitleSettings disabled() { return {std::nullopt, {}, {}, true, {}}; }

    bool operator==(const SubtitleSettings&) const = default;
};

} // namespace trelix
