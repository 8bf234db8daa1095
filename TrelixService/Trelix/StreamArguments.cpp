/*
 * Turns one output's stream settings into ffmpeg arguments by appending to a list the caller owns.
 * The video, audio and subtitle writers share one shape: absent settings write nothing, disabled
 * ones write a single switch and stop, and otherwise the typed fields come first, then the encoder
 * options, then the additional options. Overrides go through the same writers with the selector's
 * specifier, so both paths produce the same option names. For video, colour tags are written as
 * ffmpeg options and also folded into the x264 or x265 parameter string before the encoder options
 * go out.
 */
#include "Trelix/StreamArguments.h"

#include "Trelix/DecimalText.h"

namespace trelix::stream_arguments {
namespace {

// The stem must bring its own dash and trailing colon: "-b:" with "v:0" gives "-b:v:0". Name and
// value stay separate list elements, so a value with spaces needs no quoting.
void append(Arguments& arguments, const std::string& stem, const std::string& specifier,
            std::string value) {
    arguments.push_back(stem + specifier);
    arguments.push_back(std::move(value));
}

void appendAll(Arguments& arguments, const std::vector<std::string>& options) {
    arguments.insert(arguments.end(), options.begin(), options.end());
}

// Cuts at no more than maximumSplits separators and leaves the remainder whole. A dropped empty
// piece still uses up a split: "=a=b" with one split yields only "a=b".
std::vector<std::string> splitDroppingEmpty(const std::string& text, char separator,
                                            std::size_t maximumSplits) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    std::size_t splits = 0;
    // After a trailing separator start equals the size, where substr is still valid and returns an
    // empty piece; the missing separator then ends the loop.
    while (start <= text.size()) {
        std::size_t at = splits < maximumSplits ? text.find(separator, start) : std::string::npos;
        std::string piece =
            text.substr(start, at == std::string::npos ? std::string::npos : at - start);
        if (!piece.empty())
            pieces.push_back(std::move(piece));
        if (at == std::string::npos)
            break;
        ++splits;
        start = at + 1;
    }
    return pieces;
}

} // namespace

void appendVideo(Arguments& arguments, const std::optional<VideoSettings>& settings,
                 const std::string& s, std::optional<std::int64_t> pass) {
    using decimal_text::integer;
    if (!settings)
        return;
    const VideoSettings& video = *settings;
    // The switch carries no specifier, so it acts on the whole output whatever s selects.
    if (video.isDisabled) {
        arguments.emplace_back("-vn");
        return;
    }
    if (video.codec)
        append(arguments, "-c:", s, video.codec->encoderName());
    if (video.bitrate)
        append(arguments, "-b:", s, video.bitrate->argument());
    else if (video.quality)
        append(arguments, "-crf:", s, integer(*video.quality));
    // The encoder's rate buffer model needs both numbers, so a lone cap or buffer size is dropped
    // without an error.
    if (video.maxBitrate && video.bufferSize) {
        append(arguments, "-maxrate:", s, video.maxBitrate->argument());
        append(arguments, "-bufsize:", s, video.bufferSize->argument());
    }
    if (video.keyframeInterval)
        append(arguments, "-g:", s, integer(*video.keyframeInterval));
    if (video.profile)
        append(arguments, "-profile:", s, *video.profile);
    if (video.level)
        append(arguments, "-level:", s, *video.level);
    if (video.tune)
        append(arguments, "-tune:", s, *video.tune);
    if (video.size)
        append(arguments, "-s:", s, video.size->argument());
    if (video.frameRate)
        append(arguments, "-r:", s, decimal_text::shortest(*video.frameRate));
    if (video.preset)
        append(arguments, "-preset:", s, std::string(rawValue(*video.preset)));
    if (video.pixelFormat)
        append(arguments, "-pix_fmt:", s, *video.pixelFormat);
    if (const auto& color = video.colorProperties) {
        if (color->space)
            append(arguments, "-colorspace:", s, *color->space);
        if (color->primaries)
            append(arguments, "-color_primaries:", s, *color->primaries);
        if (color->transfer)
            append(arguments, "-color_trc:", s, *color->transfer);
        if (color->range)
            append(arguments, "-color_range:", s, *color->range);
    }
    if (video.isTwoPass && pass)
        append(arguments, "-pass:", s, integer(*pass));
    // The merge sees only this record's codec. An override that sets colours but no codec
    // therefore gets the colour options above and no parameter string entries.
    appendEncoderOptions(
        arguments, mergingColorVUIParams(video.encoderOptions, video.codec, video.colorProperties),
        s);
    // Copied without adding the specifier, so an option meant for one stream must already include
    // it in its name.
    appendAll(arguments, video.additionalOptions);
}

void appendAudio(Arguments& arguments, const std::optional<AudioSettings>& settings,
                 const std::string& s) {
    if (!settings)
        return;
    const AudioSettings& audio = *settings;
    if (audio.isDisabled) {
        arguments.emplace_back("-an");
        return;
    }
    if (audio.codec)
        append(arguments, "-c:", s, audio.codec->encoderName());
    if (audio.bitrate)
        append(arguments, "-b:", s, audio.bitrate->argument());
    if (audio.sampleRate)
        append(arguments, "-ar:", s, decimal_text::integer(*audio.sampleRate));
    if (audio.channels)
        append(arguments, "-ac:", s, decimal_text::integer(*audio.channels));
    if (audio.channelLayout)
        append(arguments, "-channel_layout:", s, audio.channelLayout->name);
    appendEncoderOptions(arguments, audio.encoderOptions, s);
    appendAll(arguments, audio.additionalOptions);
}

void appendSubtitles(Arguments& arguments, const std::optional<SubtitleSettings>& settings,
                     const std::string& s) {
    if (!settings)
        return;
    const SubtitleSettings& subtitles = *settings;
    if (subtitles.isDisabled) {
        arguments.emplace_back("-sn");
        return;
    }
    if (subtitles.codec)
        append(arguments, "-c:", s, subtitles.codec->encoderName());
    // The "s" in the stem marks stream metadata and is not the subtitle letter; with the specifier
    // "s:0" the full name is "-metadata:s:s:0".
    if (subtitles.language)
        append(arguments, "-metadata:s:", s, "language=" + *subtitles.language);
    appendEncoderOptions(arguments, subtitles.encoderOptions, s);
    appendAll(arguments, subtitles.additionalOptions);
}

// Keys come without dash or specifier: "x264-params" with "v:0" is written as "-x264-params:v:0".
void appendEncoderOptions(Arguments& arguments, const Options& options, const std::string& s) {
    for (const auto& [key, value] : options)
        append(arguments, "-" + key + ":", s, value);
}

// Writes overrides in list order. Fields an override leaves unset produce no argument, so it adds
// to the general settings and does not reset them.
void appendOverrides(Arguments& arguments, const std::vector<StreamOverride>& overrides,
                     std::optional<std::int64_t> pass) {
    for (const auto& override : overrides) {
        const std::string s = override.selector.specifier();
        // What is neither video nor audio must be subtitles, as the variant has three
        // alternatives; with a fourth, the std::get below would throw. Each record becomes a
        // filled optional, so the writers' exit for absent settings is not taken from here.
        if (const auto* video = std::get_if<VideoSettings>(&override.settings))
            appendVideo(arguments, *video, s, pass);
        else if (const auto* audio = std::get_if<AudioSettings>(&override.settings))
            appendAudio(arguments, *audio, s);
        else
            appendSubtitles(arguments, std::get<SubtitleSettings>(override.settings), s);
    }
}

// Works on its own copy of the options, leaving the caller's settings unchanged. For h264 with
// space "bt709", range "pc" and an existing "x264-params" of "keyint=60", the result is
// "colormatrix=bt709:fullrange=on:keyint=60".
Options mergingColorVUIParams(Options options, const std::optional<VideoCodec>& codec,
                              const std::optional<ColorProperties>& color) {
    // Leaving here also keeps a parameter string the caller wrote exactly as it was, since only
    // the path below parses and rebuilds it. The emptiness checks must precede the kind
    // comparison, which dereferences the codec.
    if (!color || color->isEmpty() || !codec ||
        (codec->kind() != VideoCodec::h264 && codec->kind() != VideoCodec::hevc))
        return options;
    const bool x264 = codec->kind() == VideoCodec::h264;
    const std::string key = x264 ? "x264-params" : "x265-params";

    Options colour;
    if (color->space)
        colour["colormatrix"] = *color->space;
    if (color->primaries)
        colour["colorprim"] = *color->primaries;
    if (color->transfer)
        colour["transfer"] = *color->transfer;
    if (color->range) {
        // Only "pc" counts as full range; other values are written as limited. The two encoders
        // differ in both the parameter name and its values, hence the branch.
        const bool full = *color->range == "pc";
        if (x264)
            colour["fullrange"] = full ? "on" : "off";
        else
            colour["range"] = full ? "full" : "limited";
    }

    auto existing = options.find(key);
    // An absent entry parses to an empty map, so the string is then built from the colour tags
    // alone.
    Options parameters = parseParamString(
        existing == options.end() ? std::nullopt : std::optional<std::string>(existing->second));
    for (auto& [name, value] : colour)
        parameters.emplace(name, value); // what the caller wrote wins

    std::string text;
    for (const auto& [name, value] : parameters) {
        if (!text.empty())
            text += ':';
        text += name + "=" + value;
    }
    options[key] = std::move(text);
    return options;
}

// A repeated name keeps its last value: "a=1:a=2" gives {a: 2}.
Options parseParamString(const std::optional<std::string>& text) {
    Options parameters;
    if (!text)
        return parameters;
    for (const auto& piece : splitDroppingEmpty(*text, ':', std::string::npos)) {
        // Because empty pieces are dropped, two parts mean that both name and value have text;
        // "a=" and "=b" each leave one part and are skipped.
        auto parts = splitDroppingEmpty(piece, '=', 1);
        if (parts.size() == 2)
            parameters[parts[0]] = parts[1];
    }
    return parameters;
}

} // namespace trelix::stream_arguments
