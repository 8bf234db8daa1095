// The option vocabulary, the encoding settings and their presets, the
// conversion description and the ready-made conversions: the words and
// texts each value stands for.
#include "Trelix/Conversion.h"
#include "Trelix/DecimalText.h"
#include "Trelix/MediaInfo.h"

#include <clocale>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace trelix {
namespace {

// Whole values gain ".0", as 30 becomes "30.0", but a value written with an exponent does not:
// 1e21 stays "1e+21". The values 0.1 and 23.976 have no exact binary form and must still come out
// without extra digits.
TEST(TrelixDecimalText, ShortestFormWithPointZeroOnWholeValues) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {{30, "30.0"}, {12.5, "12.5"}, {-16, "-16.0"},     {-1.5, "-1.5"},
                 {0, "0.0"},   {0.1, "0.1"},   {23.976, "23.976"}, {1e21, "1e+21"}};
    for (const auto& c : cases)
        EXPECT_EQ(decimal_text::shortest(c.value), c.text) << c.value;
}

// Both writers are tried under a locale with a decimal comma, where a locale-dependent formatter
// would write "12,5".
TEST(TrelixDecimalText, IgnoresTheProcessLocale) {
    // A desktop application runs with the user's locale; ffmpeg reads "." only.
    const char* german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(decimal_text::shortest(12.5), "12.5");
    EXPECT_EQ(decimal_text::fixed(1500.0, 1), "1500.0");
    // The locale belongs to the whole process, so it is put back before other tests run.
    std::setlocale(LC_NUMERIC, "C");
    // setlocale returns null when the locale is not installed and leaves the old one in force. The
    // checks above then still run but show nothing about commas, so the test reports itself as
    // skipped.
    if (!german)
        GTEST_SKIP() << "no German locale here to prove it with";
}

// The readers must consume the whole text or give nothing: no trailing fraction on an integer, no
// leading space, no empty text.
TEST(TrelixDecimalText, StrictReaders) {
    EXPECT_EQ(decimal_text::readInteger("+42"), 42);
    EXPECT_EQ(decimal_text::readInteger("-7"), -7);
    EXPECT_FALSE(decimal_text::readInteger("48000.0"));
    // Accepting a leading plus must not end in reading the rest, "-5", as a number of its own.
    EXPECT_FALSE(decimal_text::readInteger("+-5"));
    EXPECT_FALSE(decimal_text::readInteger(""));
    // Twenty digits exceed the 64-bit maximum of 9223372036854775807; overflow gives nothing
    // rather than a clamped value.
    EXPECT_FALSE(decimal_text::readInteger("99999999999999999999"));
    // Exponents are accepted for doubles: 2.5 times 10 is 25.
    EXPECT_EQ(decimal_text::readDouble("2.5e1"), 25.0);
    EXPECT_FALSE(decimal_text::readDouble("N/A"));
    EXPECT_FALSE(decimal_text::readDouble(" 1"));
}

TEST(TrelixVocabulary, BitratesAndFrameSizes) {
    // The prefixes are decimal, so kilo is 1000 and not 1024.
    EXPECT_EQ(Bitrate::kbps(128).bitsPerSecond, 128000);
    EXPECT_EQ(Bitrate::mbps(2.5).bitsPerSecond, 2500000);
    // 0.0000015 times 1,000,000 is 1.5, which becomes 1.
    EXPECT_EQ(Bitrate::mbps(0.0000015).bitsPerSecond, 1); // truncated, not rounded
    // The product, about 1e306, is still a finite double but far beyond 64 bits. Converting it
    // directly would be undefined in C++, so the result has to be limited to the maximum.
    EXPECT_EQ(Bitrate::mbps(1e300).bitsPerSecond, INT64_MAX);
    EXPECT_EQ(Bitrate(2500000).argument(), "2500000");
    EXPECT_EQ(FrameSize::hd720().argument(), "1280x720");
    EXPECT_EQ(FrameSize::hd1080(), (FrameSize{1920, 1080}));
    EXPECT_EQ(FrameSize::uhd4K(), (FrameSize{3840, 2160}));
}

// An open end is an empty optional, not zero: from fills only the first field, and first fills
// only the second.
TEST(TrelixVocabulary, TimeRanges) {
    EXPECT_EQ(TimeRange::from(30), (TimeRange{30.0, std::nullopt}));
    EXPECT_EQ(TimeRange::first(10), (TimeRange{std::nullopt, 10.0}));
}

// The first number is the input and the optional second one the stream within its kind. Leaving
// the second out selects all streams of that kind, so video(1) is "1:v" while video(0, 1) is
// "0:v:1".
TEST(TrelixVocabulary, StreamMapTexts) {
    EXPECT_EQ(StreamMap::allStreams(0).mapText(), "0");
    EXPECT_EQ(StreamMap::video(1).mapText(), "1:v");
    EXPECT_EQ(StreamMap::video(0, 1).mapText(), "0:v:1");
    EXPECT_EQ(StreamMap::audio(0, 2).mapText(), "0:a:2");
    EXPECT_EQ(StreamMap::audio(1).mapText(), "1:a");
    EXPECT_EQ(StreamMap::subtitles(2, 0).mapText(), "2:s:0");
    EXPECT_EQ(StreamMap::specifier("0:m:language:eng").mapText(), "0:m:language:eng");
    // Both give the text "1:a", yet they differ: equality looks at how the map was made, not only
    // at its text.
    EXPECT_NE(StreamMap::specifier("1:a"), StreamMap::audio(1));
}

// Hardware use and a software equivalent are separate facts. ProRes is hardware-accelerated
// without an equivalent, and a codec given by name through other() is recognised as hardware from
// that name but gets no equivalent either.
TEST(TrelixVocabulary, VideoCodecWordsAndHardware) {
    struct Case {
        VideoCodec codec;
        const char* name;
        bool hardware;
        std::optional<VideoCodec> software;
    } cases[] = {
        {VideoCodec::h264, "libx264", false, std::nullopt},
        {VideoCodec::hevc, "libx265", false, std::nullopt},
        {VideoCodec::proRes, "prores_videotoolbox", true, std::nullopt},
        {VideoCodec::h264VideoToolbox, "h264_videotoolbox", true, VideoCodec::h264},
        {VideoCodec::hevcVideoToolbox, "hevc_videotoolbox", true, VideoCodec::hevc},
        {VideoCodec::png, "png", false, std::nullopt},
        {VideoCodec::mjpeg, "mjpeg", false, std::nullopt},
        {VideoCodec::copy, "copy", false, std::nullopt},
        {VideoCodec::other("h264_videotoolbox"), "h264_videotoolbox", true, std::nullopt},
        {VideoCodec::other("libvpx-vp9"), "libvpx-vp9", false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.codec.encoderName(), c.name);
        EXPECT_EQ(c.codec.isHardwareAccelerated(), c.hardware) << c.name;
        EXPECT_EQ(c.codec.softwareEquivalent(), c.software) << c.name;
    }
    // A codec given by name stays distinct from the named choice even when both lead to the same
    // encoder.
    EXPECT_NE(VideoCodec::other("h264_videotoolbox"), VideoCodec(VideoCodec::h264VideoToolbox));
    EXPECT_NE(VideoCodec::other("libx264"), VideoCodec(VideoCodec::h264));
}

TEST(TrelixVocabulary, OtherChoiceWords) {
    EXPECT_EQ(AudioCodec(AudioCodec::aac).encoderName(), "aac");
    EXPECT_EQ(AudioCodec(AudioCodec::alac).encoderName(), "alac");
    EXPECT_EQ(AudioCodec::other("libopus").encoderName(), "libopus");
    EXPECT_EQ(SubtitleCodec(SubtitleCodec::movText).encoderName(), "mov_text");
    EXPECT_EQ(SubtitleCodec(SubtitleCodec::webVTT).encoderName(), "webvtt");
    EXPECT_EQ(SubtitleCodec(SubtitleCodec::subrip).encoderName(), "subrip");
    // Muxer names are ffmpeg's own and can differ from the file extension: its muxer for M4A files
    // is called "ipod".
    EXPECT_EQ(Container(Container::m4a).muxerName(), "ipod");
    EXPECT_EQ(Container(Container::image).muxerName(), "image2pipe");
    EXPECT_EQ(Container(Container::matroska).muxerName(), "matroska");
    EXPECT_EQ(Container::other("mpegts").muxerName(), "mpegts");
    EXPECT_EQ(HardwareAcceleration(HardwareAcceleration::videoToolbox).word(), "videotoolbox");
    EXPECT_EQ(HardwareAcceleration::other("vaapi").word(), "vaapi");
    EXPECT_EQ(AudioChannelLayout::surround51().name, "5.1");
    // A layout is compared by its name, so one built from text equals the ready-made one.
    EXPECT_EQ(AudioChannelLayout("stereo"), AudioChannelLayout::stereo());
}

TEST(TrelixVocabulary, EncoderPresetWords) {
    EXPECT_EQ(encoderPreset("medium"), EncoderPreset::medium);
    EXPECT_EQ(encoderPreset("veryslow"), EncoderPreset::veryslow);
    // Matching is case-sensitive, and x264's "placebo" is deliberately absent from the accepted
    // words.
    EXPECT_FALSE(encoderPreset("Medium"));
    EXPECT_FALSE(encoderPreset("placebo"));
    EXPECT_EQ(rawValue(EncoderPreset::ultrafast), "ultrafast");
}

// The first stream carries all four colour tags and must match the Rec. 709 preset. The second has
// none, which has to read as empty properties rather than as an error or a default.
TEST(TrelixVocabulary, ColorPropertiesOfAProbedStream) {
    auto tagged = MediaInfo::reading(nlohmann::json::parse(
        R"({"streams":[{"codec_type":"video","color_space":"bt709","color_primaries":"bt709",
            "color_transfer":"bt709","color_range":"tv"},{"codec_type":"video"}]})"));
    EXPECT_EQ(tagged.streams()[0].colorProperties(), ColorProperties::rec709());
    EXPECT_TRUE(tagged.streams()[1].colorProperties().isEmpty());
    EXPECT_TRUE(ColorProperties{}.isEmpty());
    EXPECT_EQ(ColorProperties::rec2020HLG().transfer, "arib-std-b67");
}

// Without explicit values the cap is 1.25 times the target and the buffer twice the cap. For a
// target of 1,000,001 the cap would be 1,250,001.25, is cut to 1,250,001, and the buffer is
// 2,500,002. An explicit cap also moves the buffer, as 3,000,000 gives 6,000,000, while an
// explicit buffer leaves the cap alone.
TEST(TrelixSettings, StreamingRateControl) {
    struct Case {
        std::int64_t target;
        std::optional<std::int64_t> cap, buffer;
        std::int64_t expectedCap, expectedBuffer;
    } cases[] = {
        {1'000'000, std::nullopt, std::nullopt, 1'250'000, 2'500'000},
        {1'000'001, std::nullopt, std::nullopt, 1'250'001, 2'500'002},
        {1'000'000, 3'000'000, std::nullopt, 3'000'000, 6'000'000},
        {1'000'000, std::nullopt, 777, 1'250'000, 777},
    };
    for (const auto& c : cases) {
        // The table holds plain numbers, so each present one is wrapped as a Bitrate and each
        // missing one stays empty, which is what triggers the derived value.
        auto settings = VideoSettings::streaming(
            VideoCodec::h264, Bitrate(c.target),
            c.cap ? std::optional<Bitrate>(Bitrate(*c.cap)) : std::nullopt,
            c.buffer ? std::optional<Bitrate>(Bitrate(*c.buffer)) : std::nullopt,
            FrameSize::hd720(), 48);
        EXPECT_EQ(settings.maxBitrate, Bitrate(c.expectedCap));
        EXPECT_EQ(settings.bufferSize, Bitrate(c.expectedBuffer));
        EXPECT_EQ(settings.bitrate, Bitrate(c.target));
        EXPECT_EQ(settings.size, FrameSize::hd720());
        EXPECT_EQ(settings.keyframeInterval, 48);
        // Rate is steered by the bitrate here, so no quality value or preset may slip in beside
        // it.
        EXPECT_FALSE(settings.quality);
        EXPECT_FALSE(settings.preset);
    }
}

// Each factory is compared with a record filled by hand, so a further field set by the factory
// would show up as a difference.
TEST(TrelixSettings, PresetsMatchRecordsBuiltFieldByField) {
    VideoSettings h264;
    h264.codec = VideoCodec::h264;
    h264.quality = 23;
    h264.preset = EncoderPreset::fast;
    EXPECT_EQ(VideoSettings::h264(23, EncoderPreset::fast), h264);
    EXPECT_FALSE(VideoSettings::h264(23, EncoderPreset::fast).bitrate);

    auto toolbox = VideoSettings::h264VideoToolbox(Bitrate::mbps(5));
    EXPECT_EQ(toolbox.bitrate, Bitrate(5'000'000));
    EXPECT_FALSE(toolbox.quality);
    EXPECT_FALSE(toolbox.preset);

    // An empty codec is what marks a kind of stream as disabled. Copying is different: it has a
    // codec, namely copy.
    EXPECT_FALSE(VideoSettings::disabled().codec);
    EXPECT_FALSE(AudioSettings::disabled().codec);
    EXPECT_FALSE(SubtitleSettings::disabled().codec);
    EXPECT_NE(VideoSettings::copy(), VideoSettings::disabled());
    EXPECT_EQ(AudioSettings::aac(Bitrate::kbps(96)).codec, AudioCodec(AudioCodec::aac));
    EXPECT_EQ(SubtitleSettings::movText().codec, SubtitleCodec(SubtitleCodec::movText));
    EXPECT_FALSE(SubtitleSettings::movText().language);

    StreamSettings video = VideoSettings::copy();
    StreamSettings audio = AudioSettings::copy();
    EXPECT_NE(video, audio); // settings of different kinds never compare equal
}

// Without a measurement the filter gets only its three targets, as in a first pass. With one, the
// measured values and linear=true follow, so that the second pass can work from them. Whole
// numbers keep their ".0", as in "I=-16.0".
TEST(TrelixSettings, LoudnessFilterText) {
    EXPECT_EQ(LoudnessNormalization::streaming().filterArgument(std::nullopt),
              "loudnorm=I=-16.0:TP=-1.5:LRA=11.0");
    // The values are given by position: loudness, true peak, range, threshold and offset, in the
    // order in which they appear in the text.
    EXPECT_EQ(LoudnessNormalization::streaming().filterArgument(
                  LoudnessMeasurement{-27.2, -9.4, 6.1, -37.5, 0.3}),
              "loudnorm=I=-16.0:TP=-1.5:LRA=11.0:measured_I=-27.2:measured_TP=-9.4:measured_LRA="
              "6.1:measured_thresh=-37.5:offset=0.3:linear=true");
    EXPECT_EQ(LoudnessNormalization::broadcastEBU().filterArgument(std::nullopt),
              "loudnorm=I=-23.0:TP=-1.0:LRA=11.0");
    EXPECT_EQ(LoudnessNormalization::broadcastATSC().filterArgument(std::nullopt),
              "loudnorm=I=-24.0:TP=-2.0:LRA=11.0");
}

// Filters within a chain are joined by commas, and whole chains within a graph by semicolons. An
// empty list gives an empty text with no stray separator.
TEST(TrelixSettings, FilterGraphBuilders) {
    EXPECT_EQ(FilterGraph::chain({}).description, "");
    EXPECT_EQ(FilterGraph::chain({"yadif"}).description, "yadif");
    EXPECT_EQ(FilterGraph::chain({"yadif", "scale=640:-2"}).description, "yadif,scale=640:-2");
    EXPECT_EQ(FilterGraph::graph({"[0:v]split[a][b]", "[a]null[out]"}).description,
              "[0:v]split[a][b];[a]null[out]");
    // In ffmpeg, -2 derives the width from the aspect ratio and keeps it divisible by 2. The
    // result is a bare filter text, unlike the graphs above, so it can serve as a link in a chain.
    EXPECT_EQ(FilterGraph::scale(-2, 720), "scale=-2:720");
}

TEST(TrelixConversion, FromOneFileToAnother) {
    auto conversion = Conversion::from("/in/a.mov", "/out/b.mp4");
    // ASSERT stops the test here on a wrong count, because the lines below index the first
    // element.
    ASSERT_EQ(conversion.inputs.size(), 1u);
    ASSERT_EQ(conversion.outputs.size(), 1u);
    EXPECT_TRUE(conversion.overwriteExisting);
    EXPECT_TRUE(conversion.inputs[0].source.isFile());
    EXPECT_FALSE(conversion.outputs[0].video);
    EXPECT_FALSE(conversion.filterGraph);
}

// The same address text given once as a remote source and once as a file path yields equal URLs,
// but the inputs must still differ by their kind of source.
TEST(TrelixConversion, InputsAndOutputsCompareByValue) {
    auto remote = Input::remote("https://example.invalid/a.mp4");
    EXPECT_FALSE(remote.readAtNativeRate);
    EXPECT_FALSE(remote.hardwareAcceleration);
    Input file(std::filesystem::path("https://example.invalid/a.mp4"));
    EXPECT_EQ(remote.url(), file.url());
    EXPECT_NE(remote, file);

    Output first("/out/a.mp4");
    // The two outputs get the same tags in opposite order; insertion order must not affect
    // equality.
    first.metadata["title"] = "A";
    first.metadata["artist"] = "B";
    Output second("/out/a.mp4");
    second.metadata["artist"] = "B";
    second.metadata["title"] = "A";
    EXPECT_EQ(first, second);
    // For stream maps order does matter, since ffmpeg lays out the output streams in the order of
    // the maps.
    first.streamMaps = {StreamMap::video(0), StreamMap::audio(1)};
    second.streamMaps = {StreamMap::audio(1), StreamMap::video(0)};
    EXPECT_NE(first, second);
}

TEST(TrelixConversion, WhichConversionsNeedTwoPasses) {
    // The streaming preset asks for two passes by default, so the single-pass case has to switch
    // that off. The unmodified preset serves as the two-pass case below.
    auto single = LoudnessNormalization::streaming();
    single.isTwoPass = false;
    // Audio is the fourth parameter of Output, so the two before it are passed as empty.
    auto withAudio = [](AudioSettings audio) {
        return Conversion({}, {Output("/o.m4a", std::nullopt, std::nullopt, audio)});
    };
    AudioSettings twoPassLoudness;
    twoPassLoudness.loudness = LoudnessNormalization::streaming();
    AudioSettings onePassLoudness;
    onePassLoudness.loudness = single;
    VideoSettings twoPassVideo = VideoSettings::h264(20, EncoderPreset::fast);
    twoPassVideo.isTwoPass = true;

    EXPECT_TRUE(withAudio(twoPassLoudness).requiresTwoPasses());
    EXPECT_FALSE(withAudio(onePassLoudness).requiresTwoPasses());
    EXPECT_TRUE(Conversion({}, {Output("/o.mp4", std::nullopt, twoPassVideo)}).requiresTwoPasses());

    // The output's own settings stay empty here, so only the override can bring about the second
    // pass. Audio and video overrides both count; a subtitle override has nothing that needs one.
    Output overridden("/o.mp4");
    overridden.streamOverrides = {StreamOverride(StreamSelector::audio(0), twoPassLoudness)};
    EXPECT_TRUE(Conversion({}, {overridden}).requiresTwoPasses());
    overridden.streamOverrides = {StreamOverride(StreamSelector::video(0), twoPassVideo)};
    EXPECT_TRUE(Conversion({}, {overridden}).requiresTwoPasses());
    overridden.streamOverrides = {
        StreamOverride(StreamSelector::allSubtitles(), SubtitleSettings::movText())};
    EXPECT_FALSE(Conversion({}, {overridden}).requiresTwoPasses());
    EXPECT_FALSE(Conversion({}, {}).requiresTwoPasses());
}

// The concat filter wants its inputs segment by segment, so the pads alternate between video and
// audio of each file. The filter's results, [v] and [a], are then mapped explicitly into the
// output.
TEST(TrelixReadyMadeConversions, Joining) {
    auto joined = Conversion::joining({"/a.mp4", "/b.mp4"}, "/j.mp4",
                                      VideoSettings::h264(20, EncoderPreset::fast),
                                      AudioSettings::aac(Bitrate::kbps(128)), std::nullopt, true);
    EXPECT_EQ(joined.filterGraph->description, "[0:v][0:a][1:v][1:a]concat=n=2:v=1:a=1[v][a]");
    EXPECT_EQ(joined.outputs[0].streamMaps,
              (std::vector{StreamMap::specifier("[v]"), StreamMap::specifier("[a]")}));
    EXPECT_EQ(joined.outputs[0].audio, AudioSettings::aac(Bitrate::kbps(128)));
    EXPECT_TRUE(joined.overwriteExisting);

    // The final false leaves sound out: the graph has a=0 and no audio pads, only [v] is mapped,
    // and audio ends up disabled although AAC settings were passed in.
    auto silent = Conversion::joining({"/a.mp4", "/b.mp4", "/c.mp4"}, "/j.mp4", std::nullopt,
                                      AudioSettings::aac(Bitrate::kbps(128)), std::nullopt, false);
    EXPECT_EQ(silent.filterGraph->description, "[0:v][1:v][2:v]concat=n=3:v=1:a=0[v]");
    EXPECT_EQ(silent.outputs[0].streamMaps, (std::vector{StreamMap::specifier("[v]")}));
    EXPECT_EQ(silent.outputs[0].audio, AudioSettings::disabled());

    // An empty list is not rejected when the conversion is built; it gives a graph with n=0 and no
    // pads.
    auto none = Conversion::joining({}, "/j.mp4", std::nullopt, std::nullopt, std::nullopt, false);
    EXPECT_TRUE(none.inputs.empty());
    EXPECT_EQ(none.filterGraph->description, "concat=n=0:v=1:a=0[v]");
}

TEST(TrelixReadyMadeConversions, ThumbnailAndContactSheet) {
    auto thumbnail = Conversion::thumbnail("/a.mp4", "/t.png", 12.5, std::nullopt, VideoCodec::png);
    // The time is set on the input, not the output, so the position applies to reading the source.
    EXPECT_EQ(thumbnail.inputs[0].timeRange, TimeRange::from(12.5));
    // With no size requested, the video settings must hold the codec and nothing else.
    VideoSettings codecOnly;
    codecOnly.codec = VideoCodec::png;
    EXPECT_EQ(thumbnail.outputs[0].video, codecOnly);
    EXPECT_EQ(thumbnail.outputs[0].frameLimit, 1);
    EXPECT_EQ(thumbnail.outputs[0].container, Container(Container::image));
    EXPECT_EQ(thumbnail.outputs[0].audio, AudioSettings::disabled());

    auto sheet =
        Conversion::contactSheet("/a.mp4", "/s.jpg", 4, 3, 10, {320, 180}, VideoCodec::mjpeg);
    // One frame is taken every 10 seconds and shrunk before tiling. A 4 by 3 sheet holds 12
    // frames, thus 120 seconds of video, and measures 1280 by 540.
    EXPECT_EQ(sheet.filterGraph->description, "fps=1/10.0,scale=320:180,tile=4x3");
    EXPECT_EQ(sheet.outputs[0].container, Container(Container::image));
    // The given size is that of one tile and is already used in the graph; set on the output as
    // well, it would squeeze the whole sheet to 320 by 180.
    EXPECT_FALSE(sheet.outputs[0].video->size);
    EXPECT_EQ(sheet.outputs[0].frameLimit, 1);
    EXPECT_FALSE(sheet.inputs[0].timeRange);
}

} // namespace
} // namespace trelix
