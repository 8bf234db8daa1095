// Reading ffprobe's JSON report into MediaInfo: what is accepted, and how
// each value reader treats numbers, texts and sexagesimal times.
#include "Linkwell/Object.h"
#include "Trelix/FFmpegError.h"
#include "Trelix/MediaInfo.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace trelix {
namespace {

using json = nlohmann::json;

// A literal that is not valid JSON throws from nlohmann's parser here, before MediaInfo sees
// anything.
MediaInfo parsed(const char* text) {
    return MediaInfo::reading(json::parse(text));
}

// Wraps the members in a report with one stream, so "index":1 becomes {"streams":[{"index":1}]}.
// The checked at(0) throws if the reader dropped the stream, so the test fails instead of reading
// past the end.
MediaStream onlyStream(const std::string& members) {
    return parsed(("{\"streams\":[{" + members + "}]}").c_str()).streams().at(0);
}

// Turns a refused reply into its message, so one comparison shows both that reading failed and
// why. The text returned when nothing is thrown matches none of the expected messages, and another
// exception type would escape and fail the test.
std::string failureText(const linkwell::Object& reply) {
    try {
        MediaInfo::reading(reply, {});
    } catch (const FFmpegError& error) {
        EXPECT_EQ(error.kind(), FFmpegError::Kind::unexpectedResponse);
        return error.errorDescription();
    }
    return "no failure";
}

TEST(TrelixMediaInfo, WhatCountsAsAReport) {
    const std::string notJSON =
        "The service returned an unexpected response (expected ffprobe JSON, got Optional<Any>).";
    // Four replies share one message: a text, an empty Object, bytes holding a JSON array, and
    // bytes that are not JSON at all. The top level has to be an object.
    EXPECT_EQ(failureText(linkwell::Object::string("Success")), notJSON);
    EXPECT_EQ(failureText(linkwell::Object()), notJSON);
    EXPECT_EQ(failureText(linkwell::Object::data({'[', '1', ']'})), notJSON);
    EXPECT_EQ(failureText(linkwell::Object::data({'n', 'o'})), notJSON);
    // An empty streams list counts as no streams, so this valid object still fails, with the
    // second message.
    EXPECT_EQ(failureText(linkwell::Object::fromJSON(json::parse(R"({"streams":[]})"))),
              "The service returned an unexpected response (ffprobe returned neither format, "
              "streams nor chapters).");

    // An empty format object is enough to make a report. The missing name then reads as an empty
    // text and the missing streams as an empty list.
    auto empty =
        MediaInfo::reading(linkwell::Object::fromJSON(json::parse(R"({"format":{}})")), {});
    ASSERT_TRUE(empty.format());
    EXPECT_EQ(empty.format()->formatName(), "");
    EXPECT_TRUE(empty.streams().empty());

    const std::string bytes = R"({"format":{"format_name":"mov,mp4","duration":"12.5"}})";
    // The same kind of report as undecoded bytes, which the reader parses itself. The duration is
    // a text in the JSON and still comes out as a number.
    auto fromBytes = MediaInfo::reading(linkwell::Object::data({bytes.begin(), bytes.end()}), {});
    EXPECT_EQ(fromBytes.format()->formatName(), "mov,mp4");
    EXPECT_EQ(fromBytes.duration(), 12.5);
}

TEST(TrelixMediaInfo, ListsWithAnythingButObjectsAreEmpty) {
    // The lone 3 empties the whole streams list, so the two good streams before it are lost as
    // well. Chapters are judged separately and keep their entry. The format object keeps the
    // report acceptable although no stream survives.
    auto info = parsed(R"({"format":{},"streams":[{"index":0},{"index":1},3],
                           "chapters":[{"id":1}]})");
    EXPECT_TRUE(info.streams().empty());
    EXPECT_EQ(info.chapters().size(), 1u);
    EXPECT_TRUE(parsed(R"({"format":{},"streams":{"index":0}})").streams().empty());
}

TEST(TrelixMediaInfo, StreamKinds) {
    // Names are matched with their case, so "Video" is unknown, just like a stream without a
    // codec_type.
    EXPECT_EQ(onlyStream(R"("codec_type":"audio")").kind(), MediaStream::Kind::audio);
    EXPECT_EQ(onlyStream(R"("codec_type":"attachment")").kind(), MediaStream::Kind::attachment);
    EXPECT_EQ(onlyStream(R"("codec_type":"Video")").kind(), MediaStream::Kind::unknown);
    EXPECT_EQ(onlyStream(R"("index":1)").kind(), MediaStream::Kind::unknown);
    // The lookup by name returns an empty optional where kind() answers unknown.
    EXPECT_EQ(MediaStream::kindNamed("subtitle"), MediaStream::Kind::subtitle);
    EXPECT_FALSE(MediaStream::kindNamed("Subtitle"));
}

TEST(TrelixMediaInfo, SecondsReader) {
    struct Case {
        // Raw JSON text, so quoted entries reach the reader as strings and bare ones as numbers,
        // literals or lists.
        const char* value;
        // Sexagesimal texts take two or three parts: "1:02:03.5" is 3600 + 120 + 3.5 = 3723.5 and
        // "02:03" is 123. Four parts or empty parts give no value.
        std::optional<double> seconds;
    } cases[] = {
        {R"("12.5")", 12.5},
        {"12", 12.0},
        {R"("0:01:23.456000")", 83.456},
        {R"("1:02:03.5")", 3723.5},
        {R"("02:03")", 123.0},
        {R"("N/A")", std::nullopt},
        {R"("1:2:3:4")", std::nullopt},
        {R"("::")", std::nullopt},
        {"true", 1.0},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
    };
    for (const auto& c : cases) {
        auto stream = onlyStream(std::string("\"duration\":") + c.value);
        if (c.seconds) {
            ASSERT_TRUE(stream.duration()) << c.value;
            // The tolerance absorbs rounding from adding hours, minutes and fractional seconds as
            // doubles.
            EXPECT_NEAR(*stream.duration(), *c.seconds, 1e-9) << c.value;
        } else {
            EXPECT_FALSE(stream.duration()) << c.value;
        }
    }
}

TEST(TrelixMediaInfo, IntegerAndRateReaders) {
    // A text has to be a whole integer from end to end: a leading plus is accepted, while a
    // fraction or a trailing unit such as "px" gives no value.
    EXPECT_EQ(onlyStream(R"("sample_rate":"48000")").sampleRate(), 48000);
    EXPECT_FALSE(onlyStream(R"("sample_rate":"48000.0")").sampleRate());
    EXPECT_EQ(onlyStream(R"("sample_rate":"+44100")").sampleRate(), 44100);
    // JSON numbers are cut towards zero, so 1920.7 gives 1920 and -3.9 gives -3, although the text
    // "48000.0" is refused.
    EXPECT_EQ(onlyStream(R"("width":1920.7)").width(), 1920);
    EXPECT_EQ(onlyStream(R"("width":-3.9)").width(), -3);
    EXPECT_FALSE(onlyStream(R"("width":"1920px")").width());
    // Twenty digits exceed a 64-bit integer, and the result is no value rather than a clamped one.
    EXPECT_FALSE(onlyStream(R"("width":"99999999999999999999")").width());
    EXPECT_EQ(onlyStream(R"("channels":true)").channels(), 1);
    EXPECT_EQ(onlyStream(R"("bit_rate":"128000")").bitrate(), Bitrate(128000));
    EXPECT_EQ(onlyStream(R"("index":3)").index(), 3);
    // A missing index reads as 0, unlike the optional fields, so 0 alone does not prove that the
    // report had one.
    EXPECT_EQ(onlyStream(R"("codec_name":"h264")").index(), 0);

    // Rates are read from texts only, so the bare number 25 gives nothing while "25" works. A
    // fraction is divided out, 24000/1001 being about 23.976, and a zero denominator gives no
    // value.
    EXPECT_FALSE(onlyStream(R"("r_frame_rate":"0/0")").frameRate());
    EXPECT_FALSE(onlyStream(R"("r_frame_rate":25)").frameRate());
    EXPECT_EQ(onlyStream(R"("r_frame_rate":"25")").frameRate(), 25.0);
    EXPECT_NEAR(*onlyStream(R"("r_frame_rate":"24000/1001")").frameRate(), 23.976, 0.001);
    EXPECT_NEAR(*onlyStream(R"("r_frame_rate":"30000/1001")").frameRate(), 29.97, 0.001);
    EXPECT_FALSE(onlyStream(R"("codec_name":5)").codecName());
}

TEST(TrelixMediaInfo, TagsKeepTextsAndNumbers) {
    // Unlike the stream list, tags drop just the entries that do not fit: the list and the null
    // go, while 3 and -1.5 are kept as texts.
    auto stream =
        onlyStream(R"("tags":{"title":"A","track":3,"gain":-1.5,"list":[1],"none":null})");
    EXPECT_EQ(stream.tags(), (std::map<std::string, std::string>{
                                 {"title", "A"}, {"track", "3"}, {"gain", "-1.5"}}));
    EXPECT_TRUE(onlyStream(R"("tags":"title")").tags().empty());
}

TEST(TrelixMediaInfo, DerivedValues) {
    // Without a format the duration comes from the streams: 10.25 is the larger of 9.5 and 10.25,
    // and the stream without a duration does not disturb it.
    auto info = parsed(R"({"streams":[{"codec_type":"video","duration":"9.5","width":1920,
                            "height":1080,"color_transfer":"smpte2084"},
                           {"codec_type":"audio","duration":10.25},
                           {"codec_type":"video","width":640,"color_transfer":"bt709"}]})");
    EXPECT_EQ(info.duration(), 10.25);
    ASSERT_EQ(info.videoStreams().size(), 2u);
    ASSERT_EQ(info.audioStreams().size(), 1u);
    EXPECT_TRUE(info.videoStreams()[0].isHighDynamicRange());
    EXPECT_EQ(info.videoStreams()[0].frameSize(), (FrameSize{1920, 1080}));
    EXPECT_FALSE(info.videoStreams()[1].isHighDynamicRange());
    // A width without a height gives no frame size rather than a half-filled one.
    EXPECT_FALSE(info.videoStreams()[1].frameSize());
    EXPECT_TRUE(onlyStream(R"("color_transfer":"arib-std-b67")").isHighDynamicRange());
    EXPECT_FALSE(onlyStream(R"("codec_type":"video")").isHighDynamicRange());

    // The format's own duration wins even when a stream claims more, so 4.0 is returned and not
    // 99.
    auto withFormat = parsed(R"({"format":{"duration":"0:00:04.000000","size":"248471",
                                 "bit_rate":"496942","format_long_name":"QuickTime / MOV",
                                 "tags":{"major_brand":"isom"}},
                                 "streams":[{"duration":"99"}]})");
    EXPECT_EQ(withFormat.duration(), 4.0);
    EXPECT_EQ(withFormat.format()->size(), 248471);
    EXPECT_EQ(withFormat.format()->bitrate(), Bitrate(496942));
    EXPECT_EQ(withFormat.format()->formatLongName(), "QuickTime / MOV");
    EXPECT_EQ(withFormat.format()->tags().at("major_brand"), "isom");
    EXPECT_FALSE(parsed(R"({"format":{}})").duration());
}

TEST(TrelixMediaInfo, Chapters) {
    // Chapters alone make an acceptable report. The first has no id and reads as 0, and its end
    // "0:01:00.5" becomes 60.5. The second shows that a missing title or end stays empty.
    auto info = parsed(R"({"chapters":[{"start_time":"0:00:00.000000","end_time":"0:01:00.5",
                             "tags":{"title":"Intro"}},{"id":4,"start_time":60.5}]})");
    ASSERT_EQ(info.chapters().size(), 2u);
    EXPECT_EQ(info.chapters()[0].id(), 0);
    EXPECT_EQ(info.chapters()[0].title(), "Intro");
    EXPECT_EQ(info.chapters()[0].end(), 60.5);
    EXPECT_EQ(info.chapters()[1].id(), 4);
    EXPECT_FALSE(info.chapters()[1].title());
    EXPECT_FALSE(info.chapters()[1].end());
}

} // namespace
} // namespace trelix
