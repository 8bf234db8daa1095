// The per-stream ffmpeg options of one output's encoding settings, and the
// merge of colour tags into the x264/x265 parameter strings. Option names are
// a stem, ":" and a stream specifier ("-c:v", "-b:a:1").
#pragma once

#include "Trelix/StreamOverride.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace trelix::stream_arguments {

using Arguments = std::vector<std::string>;
using Options = std::map<std::string, std::string>;

// "-pass:" is written only for settings marked two-pass and a pass number.
void appendVideo(Arguments& arguments, const std::optional<VideoSettings>& settings,
                 const std::string& specifier, std::optional<std::int64_t> pass);
void appendAudio(Arguments& arguments, const std::optional<AudioSettings>& settings,
                 const std::string& specifier);
void appendSubtitles(Arguments& arguments, const std::optional<SubtitleSettings>& settings,
                     const std::string& specifier);
// In key order, each as "-" key ":" specifier and the value.
void appendEncoderOptions(Arguments& arguments, const Options& options,
                          const std::string& specifier);
void appendOverrides(Arguments& arguments, const std::vector<StreamOverride>& overrides,
                     std::optional<std::int64_t> pass);

// For h264 and hevc, the colour tags become "x264-params" / "x265-params"
// entries the caller has not written; the parameter string is rewritten in
// key order. Other codecs, or no colour, leave the options unchanged.
Options mergingColorVUIParams(Options options, const std::optional<VideoCodec>& codec,
                              const std::optional<ColorProperties>& color);
// "a=1:b=2=3" → {a: 1, b: 2=3}; pieces without a usable "=" are dropped.
Options parseParamString(const std::optional<std::string>& text);

} // namespace trelix::stream_arguments
