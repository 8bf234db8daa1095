// Reading the capability listings: the checks of a reply with their texts,
// and the records built from each listing's entries.
#include "Linkwell/Object.h"
#include "Trelix/CapabilityWire.h"
#include "Trelix/FFmpegError.h"
#include "TrelixServiceFramework/FFmpegVersion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace trelix {
namespace {

using json = nlohmann::json;
using linkwell::Object;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// Builds the object a listing arrives as. A slip in a test's JSON throws from the parser, and not
// as an FFmpegError, so it cannot pass for the failure under test.
Object reply(const char* text) {
    return Object::fromJSON(json::parse(text));
}

// Runs the body and returns the text of its FFmpegError, checking the kind on the way. If nothing
// is thrown the caller gets "no failure", which matches none of the expected texts, so a check
// that stopped working is noticed.
template <class Body> std::string failure(Body body) {
    try {
        body();
    } catch (const FFmpegError& error) {
        EXPECT_EQ(error.kind(), FFmpegError::Kind::unexpectedResponse);
        return error.text();
    }
    return "no failure";
}

TEST(TrelixCapabilityReplies, ChecksInOrder) {
    // An empty object is recognised first and has a text of its own; asked for its type, it would
    // have no useful one to name.
    EXPECT_EQ(failure([] { CapabilityWire::codecs(Object(), "-codecs"); }),
              "-codecs returned nothing");
    // The service's plain success text: the task's parser gave no result.
    EXPECT_EQ(failure([] { CapabilityWire::codecs(Object::string("Success"), "-codecs"); }),
              "-codecs returned String, not JSON");
    // A typed record is no JSON either. The message names the class that came, which shows which
    // kind of answer was received instead of a listing.
    EXPECT_EQ(failure([] {
                  CapabilityWire::license(
                      Object::custom(std::make_shared<FFmpegVersion>("5.1", "gcc", "c", "--x")),
                      "-license");
              }),
              "-license returned FFmpegVersion, not JSON");
    // JSON has no way to write NaN, so one such number deep inside keeps the whole dictionary from
    // becoming JSON. The text therefore names the outer object and not the number.
    EXPECT_EQ(
        failure([] {
            CapabilityWire::codecs(Object::dictionary({{"codecs", Object::real(NAN)}}), "-codecs");
        }),
        "-codecs returned Dictionary, not JSON");
    // Only the start is compared here and in the tests below, since what follows the colon is the
    // detail of the particular decoding failure.
    EXPECT_THAT(failure([] { CapabilityWire::codecs(reply("[]"), "-codecs"); }),
                StartsWith("-codecs did not decode as Array<Codec>: "));
    // The text joins the option that was asked and the key that was looked for. The two differ
    // here: the list is expected under "formats" whichever format listing was requested.
    EXPECT_EQ(
        failure([] { CapabilityWire::containerFormats(reply(R"({"muxers":[]})"), "-muxers"); }),
        "-muxers returned no \"formats\"");
    EXPECT_EQ(failure([] { CapabilityWire::filters(reply("{}"), "-filters"); }),
              "-filters returned no \"filters\"");
}

TEST(TrelixCapabilityReplies, EveryMemberMustHaveTheShape) {
    // The list that was wanted is fine, but the member beside it is not a list of codecs. The
    // reply is decoded as a whole, with one shape for every member, so the stray one spoils it.
    EXPECT_THAT(failure([] {
                    CapabilityWire::codecs(reply(R"({"codecs":[],"extra":{"a":1}})"), "-codecs");
                }),
                StartsWith("-codecs did not decode as Array<Codec>: "));
    EXPECT_THAT(failure([] { CapabilityWire::license(reply(R"({"license":42})"), "-license"); }),
                StartsWith("-license did not decode as String: "));
    // One element of the wrong type refuses the entire list; the valid "a" is not returned by
    // itself.
    EXPECT_THAT(failure([] {
                    CapabilityWire::bitstreamFilters(reply(R"({"bitstreamFilters":["a",1]})"),
                                                     "-bsfs");
                }),
                StartsWith("-bsfs did not decode as Array<String>: "));
    // A pixel format carries its name under the key "filter". With "name" in its place the record
    // is incomplete, however natural the word looks.
    EXPECT_THAT(failure([] {
                    CapabilityWire::pixelFormats(
                        reply(R"({"pixelFormats":[{"name":"rgb24","components":3,
                        "bitsPerPixel":24,"bitDepths":"8-8-8","support":[]}]})"),
                        "-pix_fmts");
                }),
                StartsWith("-pix_fmts did not decode as Array<PixelFormat>: "));
    // The key is right this time and the count is a text. Here the detail matters: it has to
    // mention the member that failed.
    EXPECT_THAT(failure([] {
                    CapabilityWire::pixelFormats(
                        reply(R"({"pixelFormats":[{"filter":"rgb24","components":"3",
                        "bitsPerPixel":24,"bitDepths":"8-8-8","support":[]}]})"),
                        "-pix_fmts");
                }),
                ::testing::HasSubstr("components"));
    // A null does not count as a depth; the member is required and must be a number.
    EXPECT_THAT(failure([] {
                    CapabilityWire::sampleFormats(reply(R"({"sampleFormats":[{"name":"s16",
                                                    "depth":null}]})"),
                                                  "-sample_fmts");
                }),
                StartsWith("-sample_fmts did not decode as Array<SampleFormat>: "));
}

TEST(TrelixCapabilityRecords, CodecsAndTheKindRule) {
    // The entries cover the rule for the kind: one media word, two at once, none, and one in the
    // wrong letter case. The "kind" member of the first is not part of the record and is passed
    // over, and the last entry repeats the third.
    auto codecs = CapabilityWire::codecs(reply(R"({"codecs":[
          {"format":"h264","description":"H.264","support":["decoding","encoding","videoCodec",
           "lossyCompression","losslessCompression"],"kind":"ignored"},
          {"format":"both","description":"d","support":["audioCodec","videoCodec"]},
          {"format":"dec","description":"d","support":["decoding"]},
          {"format":"caps","description":"d","support":["Video","intraFrameOnlyCodec"]},
          {"format":"dec","description":"d","support":["decoding"]}]})"),
                                         "-codecs");
    ASSERT_EQ(codecs.size(), 5u);
    EXPECT_EQ(codecs[0].name(), "h264");
    EXPECT_EQ(codecs[0].kind(), MediaKind::video);
    EXPECT_TRUE(codecs[0].canDecode() && codecs[0].canEncode() && codecs[0].isLossy() &&
                codecs[0].isLossless());
    EXPECT_FALSE(codecs[0].isIntraFrameOnly());
    // The entry names audio first and video second and still counts as video, so the order in the
    // list does not decide.
    EXPECT_EQ(codecs[1].kind(), MediaKind::video);
    // Without a media word the kind is unknown, yet the other abilities are read as usual.
    EXPECT_EQ(codecs[2].kind(), MediaKind::unknown);
    EXPECT_TRUE(codecs[2].canDecode());
    EXPECT_FALSE(codecs[2].canEncode() || codecs[2].isLossy());
    // "Video" is neither of the words that count, because they are compared exactly; the entry is
    // kept all the same.
    EXPECT_EQ(codecs[3].kind(), MediaKind::unknown);
    EXPECT_TRUE(codecs[3].isIntraFrameOnly());
    EXPECT_EQ(codecs[2], codecs[4]); // duplicates stay
    EXPECT_NE(codecs[0], codecs[1]);

    EXPECT_EQ(mediaKind("subtitle"), MediaKind::subtitle);
    // The lookup gives no value for a word it does not know, which is not the same as
    // MediaKind::unknown. That one is a case with a word of its own, as the next line shows.
    EXPECT_FALSE(mediaKind("Video"));
    EXPECT_EQ(rawValue(MediaKind::unknown), "unknown");
}

TEST(TrelixCapabilityRecords, CodersFormatsAndFilters) {
    // The key of the list is passed in beside the option. Coders use the bare words "video" and
    // "audio" for their kind, where the codec listing says "videoCodec" and "audioCodec".
    auto encoders = CapabilityWire::coders(
        reply(R"({"encoders":[{"format":"libx264","description":"x264","support":["video",
          "frameLevelMultithreading","experimentalCodec","directRenderingMethod1Supported"]},
          {"format":"aac","description":"AAC","support":["audio","sliceLevelMultithreading",
          "drawHorizontalBandSupported"]}]})"),
        "-encoders", "encoders");
    ASSERT_EQ(encoders.size(), 2u);
    EXPECT_EQ(encoders[0].kind(), MediaKind::video);
    EXPECT_TRUE(encoders[0].supportsFrameLevelThreading() && encoders[0].isExperimental() &&
                encoders[0].supportsDirectRendering());
    // A word missing from the support list reads as false, so each flag is checked in both
    // directions across the two entries.
    EXPECT_FALSE(encoders[0].supportsSliceLevelThreading());
    EXPECT_EQ(encoders[1].kind(), MediaKind::audio);
    EXPECT_TRUE(encoders[1].supportsSliceLevelThreading() &&
                encoders[1].supportsDrawHorizontalBand());

    // The device listing uses the same record and the same "formats" key as the muxer listing;
    // "device" is just one more word in the support list.
    auto formats = CapabilityWire::containerFormats(
        reply(R"({"formats":[{"format":"mp4","description":"MP4","support":["muxing"]},
          {"format":"alsa","description":"ALSA","support":["demuxing","muxing","device"]}]})"),
        "-devices");
    EXPECT_TRUE(formats[0].canMux());
    EXPECT_FALSE(formats[0].canDemux() || formats[0].isDevice());
    EXPECT_TRUE(formats[1].canDemux() && formats[1].isDevice());

    auto filters = CapabilityWire::filters(
        reply(R"({"filters":[{"filter":"scale","description":"Scale","workflow":"V->V",
          "support":["slice","timeline"]}]})"),
        "-filters");
    EXPECT_EQ(filters[0].workflow(), "V->V");
    EXPECT_TRUE(filters[0].supportsTimeline() && filters[0].supportsSliceThreading());
    // An empty list is a valid answer with no entries. Only a missing key is a failure, as the
    // test of the checks shows for the same listing.
    EXPECT_TRUE(CapabilityWire::filters(reply(R"({"filters":[]})"), "-filters").empty());
}

TEST(TrelixCapabilityRecords, PixelSampleLayoutProtocolAndColourListings) {
    auto pixels = CapabilityWire::pixelFormats(
        reply(R"({"pixelFormats":[{"filter":"pal8","components":1,"bitsPerPixel":8,
          "bitDepths":"8","support":["input","output","paletted"]}]})"),
        "-pix_fmts");
    // Read from the "filter" key of the entry, while the sample formats below do use "name".
    EXPECT_EQ(pixels[0].name(), "pal8");
    EXPECT_EQ(pixels[0].componentCount(), 1);
    EXPECT_EQ(pixels[0].bitsPerPixel(), 8);
    EXPECT_TRUE(pixels[0].canInput() && pixels[0].canOutput() && pixels[0].isPaletted());
    EXPECT_FALSE(pixels[0].isHardwareAccelerated() || pixels[0].isBitstream());

    auto samples = CapabilityWire::sampleFormats(
        reply(R"({"sampleFormats":[{"name":"s16","depth":16}]})"), "-sample_fmts");
    EXPECT_EQ(samples[0].bitDepth(), 16);

    // This listing holds an object with two lists, and not a single list, so the result is one
    // record with both parts.
    auto layouts = CapabilityWire::channelLayouts(
        reply(R"({"layouts":{"individual":[{"name":"FL","description":"front left"}],
          "standard":[{"name":"stereo","description":"FL+FR"}]}})"),
        "-layouts");
    EXPECT_EQ(layouts.individual()[0].description(), "front left");
    EXPECT_EQ(layouts.standard()[0].name(), "stereo");
    // Both lists have to be there, but they may be empty.
    auto none = CapabilityWire::channelLayouts(
        reply(R"({"layouts":{"individual":[],"standard":[]}})"), "-layouts");
    EXPECT_TRUE(none.individual().empty() && none.standard().empty());

    auto protocols = CapabilityWire::protocols(
        reply(R"({"protocols":{"input":["file","http"],"output":["file"]}})"), "-protocols");
    // The two directions are kept apart and in the order given; "http" is listed for input and
    // does not turn up under output.
    EXPECT_THAT(protocols.input(), ElementsAre("file", "http"));
    EXPECT_THAT(protocols.output(), ElementsAre("file"));

    auto colors = CapabilityWire::colors(
        reply(R"({"colors":[{"name":"AliceBlue","rgb":"#f0f8ff"}]})"), "-colors");
    // The colour stays the text it arrived as, with its number sign, and is not split into
    // components.
    EXPECT_EQ(colors[0].rgb(), "#f0f8ff");
    EXPECT_EQ(CapabilityWire::license(reply(R"({"license":"LGPL"})"), "-license"), "LGPL");
    // "null" in quotes is an ordinary filter name here and must not be taken for a JSON null.
    EXPECT_THAT(
        CapabilityWire::bitstreamFilters(reply(R"({"bitstreamFilters":["null"]})"), "-bsfs"),
        ElementsAre("null"));
}

} // namespace
} // namespace trelix
