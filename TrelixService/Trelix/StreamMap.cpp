/*
 * Builds stream maps and renders them as ffmpeg map text. The factories tag each map with a kind
 * and give the fields that kind does not use neutral values, which keeps the defaulted comparison
 * meaningful. The kind then decides which fields reach the text.
 */
#include "Trelix/StreamMap.h"

#include "Trelix/DecimalText.h"

namespace trelix {

StreamMap StreamMap::allStreams(std::int64_t input) {
    return StreamMap(Kind::allStreams, input, std::nullopt, {});
}
StreamMap StreamMap::video(std::int64_t input, std::optional<std::int64_t> index) {
    return StreamMap(Kind::video, input, index, {});
}
StreamMap StreamMap::audio(std::int64_t input, std::optional<std::int64_t> index) {
    return StreamMap(Kind::audio, input, index, {});
}
StreamMap StreamMap::subtitles(std::int64_t input, std::optional<std::int64_t> index) {
    return StreamMap(Kind::subtitles, input, index, {});
}
StreamMap StreamMap::specifier(std::string text) {
    return StreamMap(Kind::specifier, 0, std::nullopt, std::move(text));
}

// Audio of input 1 with index 2 gives "1:a:2"; without an index it gives "1:a", which ffmpeg takes
// as all audio streams of that input.
std::string StreamMap::mapText() const {
    auto ofKind = [this](char letter) {
        std::string text = decimal_text::integer(input_);
        text += ':';
        text += letter;
        if (index_) {
            text += ':';
            text += decimal_text::integer(*index_);
        }
        return text;
    };
    switch (kind_) {
    case Kind::allStreams:
        return decimal_text::integer(input_);
    case Kind::video:
        return ofKind('v');
    case Kind::audio:
        return ofKind('a');
    case Kind::subtitles:
        return ofKind('s');
    // Leaves the switch for the shared return, so the function ends in a return on every path.
    case Kind::specifier:
        break;
    }
    return text_;
}

} // namespace trelix
