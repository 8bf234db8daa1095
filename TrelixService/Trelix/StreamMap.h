// Which input streams go into an output: each map becomes "-map" and its map
// text. Input numbers count the conversion's inputs from 0; stream indexes
// count the streams of one kind within an input from 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace trelix {

class StreamMap {
public:
    enum class Kind { allStreams, video, audio, subtitles, specifier };

    static StreamMap allStreams(std::int64_t input);
    static StreamMap video(std::int64_t input, std::optional<std::int64_t> index = std::nullopt);
    static StreamMap audio(std::int64_t input, std::optional<std::int64_t> index = std::nullopt);
    static StreamMap subtitles(std::int64_t input,
                               std::optional<std::int64_t> index = std::nullopt);
    // Free text, passed unchanged ("[aout]", "0:v?", …).
    static StreamMap specifier(std::string text);

    Kind kind() const { return kind_; }
    std::int64_t input() const { return input_; }
    const std::optional<std::int64_t>& index() const { return index_; }
    const std::string& text() const { return text_; }

    // "0", "0:v", "0:a:2", or the specifier text.
    std::string mapText() const;

    bool operator==(const StreamMap&) const = default;

private:
    StreamMap(Kind kind, std::int64_t input, std::optional<std::int64_t> index, std::string text)
        : kind_(kind), input_(input), index_(index), text_(std::move(text)) {}

    Kind kind_;
    std::int64_t input_;
    std::optional<std::int64_t> index_;
    std::string text_;
};

} // namespace trelix
