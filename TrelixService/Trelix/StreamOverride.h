// Settings for selected streams of an output, applied after its general
// settings. Loudness normalisation cannot be set this way (the builder
// refuses it).
#pragma once

#include "Trelix/AudioSettings.h"
#include "Trelix/SubtitleSettings.h"
#include "Trelix/VideoSettings.h"

#include <cstdint>
#include <string>
#include <variant>

namespace trelix {

class StreamSelector {
public:
    enum class Kind { video, audio, subtitle, index, allVideo, allAudio, allSubtitles };

    // The n-th stream of a kind, from 0.
    static StreamSelector video(std::int64_t n) { return {Kind::video, n}; }
    static StreamSelector audio(std::int64_t n) { return {Kind::audio, n}; }
    static StreamSelector subtitle(std::int64_t n) { return {Kind::subtitle, n}; }
    // The stream with absolute index n.
    static StreamSelector index(std::int64_t n) { return {Kind::index, n}; }
    static StreamSelector allVideo() { return {Kind::allVideo, 0}; }
    static StreamSelector allAudio() { return {Kind::allAudio, 0}; }
    static StreamSelector allSubtitles() { return {Kind::allSubtitles, 0}; }

    Kind kind() const { return kind_; }
    std::int64_t number() const { return number_; }
    // The stream specifier: "v:0", "a:1", "2", "v", …
    std::string specifier() const;

    bool operator==(const StreamSelector&) const = default;

private:
    StreamSelector(Kind kind, std::int64_t number) : kind_(kind), number_(number) {}
    Kind kind_;
    std::int64_t number_;
};

// One settings record of one kind; records of different kinds never compare
// equal.
using StreamSettings = std::variant<VideoSettings, AudioSettings, SubtitleSettings>;

struct StreamOverride {
    StreamSelector selector;
    StreamSettings settings;

    StreamOverride(StreamSelector selector, StreamSettings settings)
        : selector(selector), settings(std::move(settings)) {}
    StreamOverride(const StreamOverride&) = default;
    StreamOverride(StreamOverride&&) noexcept = default;
    // By swapping: g++ 12 sees the variant's own assignment read the
    // alternatives it does not hold, and warns.
    StreamOverride& operator=(StreamOverride other) noexcept {
        selector = other.selector;
        settings.swap(other.settings);
        return *this;
    }

    bool operator==(const StreamOverride&) const = default;
};

} // namespace trelix
