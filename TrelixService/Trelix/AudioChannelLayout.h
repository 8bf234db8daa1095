// An output channel layout by FFmpeg's name, written after
// "-channel_layout:". A text converts implicitly.
#pragma once

#include <string>

namespace trelix {

struct AudioChannelLayout {
    std::string name;

    AudioChannelLayout(std::string name) : name(std::move(name)) {}
    AudioChannelLayout(const char* name) : name(name) {}

    static AudioChannelLayout mono() { return "mono"; }
    static AudioChannelLayout stereo() { return "stereo"; }
    static AudioChannelLayout surround51() { return "5.1"; }
    static AudioChannelLayout surround71() { return "7.1"; }

    bool operator==(const AudioChannelLayout&) const = default;
};

} // namespace trelix
