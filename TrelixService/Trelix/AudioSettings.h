// How the audio streams of an output are encoded, including the loudness
// normalisation (which becomes a filter graph of its own).
#pragma once

#include "Trelix/AudioChannelLayout.h"
#include "Trelix/Bitrate.h"
#include "Trelix/Codecs.h"
#include "Trelix/LoudnessNormalization.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace trelix {

struct AudioSettings {
    std::optional<AudioCodec> codec;
    std::optional<Bitrate> bitrate;
    std::optional<std::int64_t> sampleRate;
    std::optional<std::int64_t> channels;
    std::optional<AudioChannelLayout> channelLayout;
    std::optional<LoudnessNormalization> loudness;
    std::map<std::string, std::string> encoderOptions;
    // No audio in the output; no other encoder option is then written.
    bool isDisabled = false;
    std::vector<std::string> additionalOptions;

    static AudioSettings aac(Bitrate bitrate);
    static AudioSettings copy();
    static AudioSettings disabled();

    bool operator==(const AudioSettings&) const = default;
};

} // namespace trelix
