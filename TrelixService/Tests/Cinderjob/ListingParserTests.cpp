// The listing parsers, fed the real ffmpeg's listings (captured when the test
// runs) and small hand-written listings for the edge cases.
#include "Cinderjob/FFmpegBitstreamFilters.h"
#include "Cinderjob/FFmpegCodecs.h"
#include "Cinderjob/FFmpegColors.h"
#include "Cinderjob/FFmpegDecoders.h"
#include "Cinderjob/FFmpegEncoders.h"
#include "Cinderjob/FFmpegFilters.h"
#include "Cinderjob/FFmpegFormats.h"
#include "Cinderjob/FFmpegLayouts.h"
#include "Cinderjob/FFmpegPixelFormats.h"
#include "Cinderjob/FFmpegProtocols.h"
#include "Cinderjob/FFmpegSampleFormats.h"
#include "Cinderjob/OutputHandler.h"
#include "LogCapture.h"
#include "TaskTestSupport.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace cinderjob {
namespace {

using ::testing::ElementsAre;
using testing::ffmpegListing;
using ::testing::IsEmpty;
using testing::LogCapture;

// std::getline drops the line feed and yields no extra line after a final one, while empty lines
// in the middle stay: "a\n\nb\n" gives "a", "" and "b". The bitstream filter and layout tests do
// arithmetic on these counts.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

// Entry lines counted without any regular expression: one blank, a flag
// column of `width` characters from `letters`, one blank, a name.
std::size_t countFlagLines(const std::string& listing, std::size_t width,
                           const std::string& letters) {
    std::size_t count = 0;
    for (const auto& line : lines(listing)) {
        // For a width of 6 the flags sit at 1 to 6, the second blank at 7 and the name starts at
        // 8, so a line needs 9 characters; testing the size first keeps the indexing in range. An
        // equals sign in the name's place marks a legend line such as " D..... = Decoding
        // supported".
        if (line.size() < width + 3 || line[0] != ' ' || line[width + 1] != ' ' ||
            line[width + 2] == ' ' || line[width + 2] == '=') {
            continue;
        }
        const auto column = line.substr(1, width);
        // The letters are checked as a set, without regard to their position, so this count stays
        // independent of the parsers' own rules for each column.
        if (column.find_first_not_of(letters) == std::string::npos) {
            ++count;
        }
    }
    return count;
}

// Returns a pointer into entries, valid only while that vector lives and is not changed, or null
// when no entry has the name; callers assert on it before use. It needs a format member, so pixel
// formats and filters use lookups of their own.
template <class Entry>
const Entry* find(const std::vector<Entry>& entries, const std::string& name) {
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const Entry& entry) { return entry.format == name; });
    return it == entries.end() ? nullptr : &*it;
}

// Parsing the text back lets tests compare values without depending on the order of keys or on
// spacing. Tests that care about the exact text compare the result of json directly.
template <class T> nlohmann::json encoded(const T& handler) {
    return nlohmann::json::parse(json(handler));
}

// The handler reads nothing from listing and logs message, once.
template <class Handler>
void expectRejected(const std::string& listing, const std::string& message) {
    // The capture is set up before the parser runs, so that the message is logged while it exists.
    // ElementsAre with one matcher fails on a second message as well as on none.
    LogCapture log;
    EXPECT_FALSE(Handler::from(listing)) << listing;
    EXPECT_THAT(log.errors(), ElementsAre(message)) << listing;
}

// ---------------------------------------------------------------------------
// Codecs, decoders, encoders

TEST(CinderjobCodecListing, RealListingGivesEveryEntryWithItsFlags) {
    const auto listing = ffmpegListing("-codecs");
    const auto codecs = FFmpegCodecs::from(listing);
    ASSERT_TRUE(codecs);
    EXPECT_EQ(codecs->codecs.size(), countFlagLines(listing, 6, "DEVASILS."));
    // The comparison above would also hold if parser and counter both missed nearly everything;
    // this floor rules that out.
    EXPECT_GT(codecs->codecs.size(), 400u);

    using S = FFmpegCodecs::Support;
    const auto* h264 = find(codecs->codecs, "h264");
    ASSERT_TRUE(h264);
    // ElementsAre also checks the order: support follows the flag columns from left to right,
    // whatever the kind of codec.
    EXPECT_THAT(h264->support, ElementsAre(S::decoding, S::encoding, S::videoCodec,
                                           S::lossyCompression, S::losslessCompression));
    // The bracketed decoder and encoder lists stay part of the description.
    EXPECT_EQ(h264->description.rfind("H.264 / AVC", 0), 0u);
    EXPECT_NE(h264->description.find("(encoders: libx264"), std::string::npos);

    const auto* aac = find(codecs->codecs, "aac");
    ASSERT_TRUE(aac);
    EXPECT_THAT(aac->support, ElementsAre(S::decoding, S::encoding, S::audioCodec,
                                          S::intraFrameOnlyCodec, S::lossyCompression));
    const auto* binData = find(codecs->codecs, "bin_data"); // a data codec
    ASSERT_TRUE(binData);
    EXPECT_THAT(binData->support, IsEmpty());

    const auto value = encoded(*codecs);
    // One top-level key: the list is wrapped in an object under "codecs" and nothing else travels
    // with it.
    ASSERT_EQ(value.size(), 1u);
    const auto& first = value.at("codecs").at(0);
    EXPECT_EQ(first.at("format"), codecs->codecs[0].format);
    EXPECT_TRUE(first.at("description").is_string());
    EXPECT_TRUE(first.at("support").is_array());
}

// The columns are decoding, encoding, kind, intra-only, lossy and lossless, in that order. "
// D.VI.S" therefore gives decoding, videoCodec, intraFrameOnlyCodec and losslessCompression, and
// the dots add nothing.
TEST(CinderjobCodecListing, FlagColumnsCountOnlyInTheirOwnPosition) {
    const std::string listing = "Codecs:\n"
                                " D..... = Decoding supported\n"
                                " -------\n"
                                " DEV.L. one                  First\n"
                                " D.VI.S two                  Second\n"
                                " ..D... three                A data codec\n"
                                " ..T... four                 An attachment\n"
                                " D.A... x                    One-letter name\n"
                                " S.D... five                 S and D out of place\n";
    const auto codecs = FFmpegCodecs::from(listing);
    ASSERT_TRUE(codecs);
    using S = FFmpegCodecs::Support;
    // Six lines have the shape of an entry but four are read. With "five" last, one of "three",
    // "four" and "x" must stand before it, and the empty support expected there rules out "x",
    // whose D and A would have been reported.
    ASSERT_EQ(codecs->codecs.size(), 4u);
    EXPECT_EQ(codecs->codecs[0].format, "one");
    EXPECT_THAT(codecs->codecs[0].support,
                ElementsAre(S::decoding, S::encoding, S::videoCodec, S::lossyCompression));
    EXPECT_THAT(
        codecs->codecs[1].support,
        ElementsAre(S::decoding, S::videoCodec, S::intraFrameOnlyCodec, S::losslessCompression));
    EXPECT_THAT(codecs->codecs[2].support, IsEmpty());
    EXPECT_EQ(codecs->codecs[3].format, "five");
    // S means lossless only in the sixth column and D means decoding only in the first. Here they
    // stand in the first and third, so neither is reported.
    EXPECT_THAT(codecs->codecs[3].support, IsEmpty());
    EXPECT_EQ(encoded(*codecs)["codecs"][0]["support"],
              nlohmann::json({"decoding", "encoding", "videoCodec", "lossyCompression"}));
}

// The first line ends in blanks with no description. If the gap after a name could run across the
// line feed, the whole beta line would become alpha's description and only one entry would be
// left.
TEST(CinderjobCodecListing, EntryWithoutDescriptionDoesNotSwallowTheNextLine) {
    const auto codecs = FFmpegCodecs::from(" D.V.L. alpha     \n"
                                           " D.V.L. beta                 Beta codec\n");
    ASSERT_TRUE(codecs);
    ASSERT_EQ(codecs->codecs.size(), 2u);
    EXPECT_EQ(codecs->codecs[0].format, "alpha");
    EXPECT_EQ(codecs->codecs[0].description, "");
    EXPECT_EQ(codecs->codecs[1].format, "beta");
    EXPECT_EQ(codecs->codecs[1].description, "Beta codec");
}

TEST(CinderjobCodecListing, ListingWithoutEntriesYieldsNothingAndLogsOnce) {
    struct Case {
        std::string name;
        // Wraps three unrelated handler types behind one signature, so that the same texts can be
        // run through each of them.
        std::function<bool(std::string_view)> parse;
        std::string message;
    };
    const std::vector<Case> cases{
        {"codecs", [](auto text) { return FFmpegCodecs::from(text).has_value(); },
         "Invalid ffmpeg codec output; unexpected format"},
        {"decoders", [](auto text) { return FFmpegDecoders::from(text).has_value(); },
         "Invalid ffmpeg decoder output; unexpected format"},
        {"encoders", [](auto text) { return FFmpegEncoders::from(text).has_value(); },
         "Invalid ffmpeg encoder output; unexpected format"},
    };
    for (const auto& c : cases) {
        // The first text holds only a title, legend lines and a rule. The second has the flags and
        // name of a codec entry, but its description is not valid UTF-8: C3 opens a two-byte
        // sequence and 28 cannot continue it. Both must end in the same message.
        for (const std::string& text :
             {std::string(
                  "Codecs:\n D..... = Decoding supported\n ..V... = Video codec\n -------\n"),
              std::string(" DEV.L. h264  caf\xC3\x28\n")}) {
            // A fresh capture for each text keeps the messages of earlier passes out of the count.
            LogCapture log;
            EXPECT_FALSE(c.parse(text)) << c.name;
            EXPECT_THAT(log.errors(), ElementsAre(c.message)) << c.name;
        }
    }
}

TEST(CinderjobCoderListing, RealDecoderAndEncoderListings) {
    const auto decoderListing = ffmpegListing("-decoders");
    const auto decoders = FFmpegDecoders::from(decoderListing);
    ASSERT_TRUE(decoders);
    // Decoders and encoders share one flag alphabet, which differs from that of the codecs: the
    // kind letter comes first here, and S stands for slice-level threading instead of lossless
    // compression.
    EXPECT_EQ(decoders->decoders.size(), countFlagLines(decoderListing, 6, "VASFXBD."));
    using D = FFmpegDecoders::Support;
    const auto* h264 = find(decoders->decoders, "h264");
    ASSERT_TRUE(h264);
    EXPECT_THAT(h264->support,
                ElementsAre(D::video, D::frameLevelMultithreading, D::sliceLevelMultithreading,
                            D::directRenderingMethod1Supported));
    const auto* ass = find(decoders->decoders, "ass");
    ASSERT_TRUE(ass);
    EXPECT_THAT(ass->support, ElementsAre(D::subtitle));

    const auto encoderListing = ffmpegListing("-encoders");
    const auto encoders = FFmpegEncoders::from(encoderListing);
    ASSERT_TRUE(encoders);
    EXPECT_EQ(encoders->encoders.size(), countFlagLines(encoderListing, 6, "VASFXBD."));
    using E = FFmpegEncoders::Support;
    const auto* aac = find(encoders->encoders, "aac");
    ASSERT_TRUE(aac);
    EXPECT_THAT(aac->support, ElementsAre(E::audio));
    const auto* vorbis = find(encoders->encoders, "vorbis");
    ASSERT_TRUE(vorbis);
    // The experimental flag follows the kind, so an encoder can be listed and still carry a mark
    // that sets it apart from aac above, which has the kind alone.
    EXPECT_THAT(vorbis->support, ElementsAre(E::audio, E::experimentalCodec));
    const auto* libx264 = find(encoders->encoders, "libx264");
    ASSERT_TRUE(libx264);
    // ffmpeg's own long name starts with "libx264", so the word appears twice on the line. The
    // parser must take the first as the name and leave the second in the description.
    EXPECT_EQ(libx264->description,
              "libx264 H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10 (codec h264)");

    const auto value = encoded(*encoders);
    EXPECT_TRUE(value.contains("encoders"));
    // Relies on ffmpeg sorting its coders by media type, with video first.
    EXPECT_EQ(encoded(*decoders)["decoders"][0]["support"][0], "video");
}

// Three lines go in and two entries come out, so one line is dropped whole. The other two are kept
// with empty support: a letter without a meaning in its column does not make an entry invalid by
// itself.
TEST(CinderjobCoderListing, DataKindAndOutOfPlaceLettersAddNothing) {
    const auto decoders = FFmpegDecoders::from(" D..... data           A data decoder\n"
                                               " .V.... shifted        V in the second column\n"
                                               " T..... other          Kind outside the set\n");
    ASSERT_TRUE(decoders);
    ASSERT_EQ(decoders->decoders.size(), 2u);
    EXPECT_THAT(decoders->decoders[0].support, IsEmpty());
    EXPECT_THAT(decoders->decoders[1].support, IsEmpty());
}

// ---------------------------------------------------------------------------
// Formats, protocols, bitstream filters

TEST(CinderjobFormatListing, RealListingsReportUnderFormats) {
    // The three listings differ in title and in the flags they can hold, but one handler reads
    // them all and reports them under the same key.
    for (const std::string word : {"-formats", "-muxers", "-demuxers"}) {
        const auto listing = ffmpegListing(word);
        const auto formats = FFmpegFormats::from(listing);
        ASSERT_TRUE(formats) << word;
        // Absent flags are blanks in these listings, not dots, so the blank belongs to the allowed
        // letters.
        EXPECT_EQ(formats->formats.size(), countFlagLines(listing, 2, "DEd ")) << word;
        EXPECT_TRUE(encoded(*formats).contains("formats"));
    }
    using S = FFmpegFormats::Support;
    const auto formats = FFmpegFormats::from(ffmpegListing("-formats"));
    ASSERT_TRUE(formats);
    const auto* mp4 = find(formats->formats, "mp4");
    ASSERT_TRUE(mp4);
    EXPECT_THAT(mp4->support, ElementsAre(S::muxing));
    EXPECT_EQ(mp4->description, "MP4 (MPEG-4 Part 14)");
    // A demuxer that covers several formats is listed under one name joined by commas. It has to
    // stay whole, and it is a separate entry from the "mp4" muxer above, which is why that one
    // reports muxing alone.
    const auto* mov = find(formats->formats, "mov,mp4,m4a,3gp,3g2,mj2");
    ASSERT_TRUE(mov);
    EXPECT_THAT(mov->support, ElementsAre(S::demuxing));
    const auto* hls = find(formats->formats, "hls");
    ASSERT_TRUE(hls);
    EXPECT_THAT(hls->support, ElementsAre(S::demuxing, S::muxing));
    EXPECT_EQ(encoded(*formats)["formats"][0]["support"].size(),
              formats->formats[0].support.size());
}

TEST(CinderjobFormatListing, DeviceWithoutDescriptionKeepsTheNextDevice) {
    // Debian's build lists libcdio with nothing after its name.
    const auto listing = ffmpegListing("-devices");
    const auto devices = FFmpegFormats::from(listing);
    ASSERT_TRUE(devices);
    // Matching the independent count shows that no device was lost to the line before it.
    EXPECT_EQ(devices->formats.size(), countFlagLines(listing, 2, "DE "));
    const auto* libcdio = find(devices->formats, "libcdio");
    ASSERT_TRUE(libcdio);
    EXPECT_EQ(libcdio->description, "");
    // This device is the one at risk: had the entry without a description read on past its line
    // end, libdc1394 would be missing from the list.
    const auto* libdc1394 = find(devices->formats, "libdc1394");
    ASSERT_TRUE(libdc1394);
    EXPECT_EQ(libdc1394->description, "dc1394 v.2 A/V grab");
    // The flag column counted above has room for two characters, D and E. The device flag would
    // need a third, so it must not be reported, even though each entry here is a device.
    for (const auto& device : devices->formats) {
        EXPECT_EQ(std::count(device.support.begin(), device.support.end(),
                             FFmpegFormats::Support::device),
                  0)
            << device.format;
    }
}

TEST(CinderjobFormatListing, FlagColumnOfTwoOrThreeCharacters) {
    using S = FFmpegFormats::Support;
    // The position of the name decides the width. In "  E  beta" the character at index 4 is blank
    // and the name starts at 5, so three flag columns were used; in "  E epsilon" the name already
    // starts at 4, so there were two. A parser fixed to one width would lose entries of the other.
    const auto formats = FFmpegFormats::from("File formats:\n"
                                             " D. = Demuxing supported\n"
                                             " --\n"
                                             " D d alpha          Demuxing device\n"
                                             "  E  beta           Muxing only\n"
                                             " DEd gamma          All three\n"
                                             " D  delta           Two columns, demuxing\n"
                                             "  E epsilon         Two columns, muxing\n");
    ASSERT_TRUE(formats);
    // The title, the legend line with its equals sign and the dashes are not entries, which leaves
    // five of the eight lines.
    ASSERT_EQ(formats->formats.size(), 5u);
    EXPECT_THAT(formats->formats[0].support, ElementsAre(S::demuxing, S::device));
    EXPECT_THAT(formats->formats[1].support, ElementsAre(S::muxing));
    EXPECT_THAT(formats->formats[2].support, ElementsAre(S::demuxing, S::muxing, S::device));
    EXPECT_THAT(formats->formats[3].support, ElementsAre(S::demuxing));
    EXPECT_THAT(formats->formats[4].support, ElementsAre(S::muxing));
    EXPECT_EQ(encoded(*formats)["formats"][2]["support"],
              nlohmann::json({"demuxing", "muxing", "device"}));
}

TEST(CinderjobProtocolListing, RealListingHasBothSections) {
    const auto listing = ffmpegListing("-protocols");
    const auto protocols = FFmpegProtocols::from(listing);
    ASSERT_TRUE(protocols);
    const auto& input = protocols->protocols.input;
    const auto& output = protocols->protocols.output;
    for (const std::string name : {"file", "pipe", "http", "https"}) {
        EXPECT_NE(std::find(input.begin(), input.end(), name), input.end()) << name;
        EXPECT_NE(std::find(output.begin(), output.end(), name), output.end()) << name;
    }
    // ffmpeg offers async for reading only, so finding it among the outputs would mean that the
    // two sections had run together.
    EXPECT_EQ(std::find(output.begin(), output.end(), "async"), output.end());
    // Every indented line of the listing is a protocol of one section.
    std::size_t indented = 0;
    for (const auto& line : lines(listing)) {
        indented += line.rfind("  ", 0) == 0 ? 1 : 0;
    }
    // Title and headings are not indented, so they stay out of the sum. Equality means that no
    // protocol was lost and none was filed under both sections from a single line.
    EXPECT_EQ(input.size() + output.size(), indented);
    const auto value = encoded(*protocols);
    EXPECT_EQ(value["protocols"]["input"].size(), input.size());
}

// "stray" comes before the first section heading and belongs to neither list, and a line of blanks
// is not a name. "file" appears under both headings and is kept in both, since the lists are
// independent.
TEST(CinderjobProtocolListing, Sections) {
    const auto protocols = FFmpegProtocols::from("Supported file protocols:\n"
                                                 "  stray\n"
                                                 "Input:\n"
                                                 "  file\n"
                                                 "  \n"
                                                 "Output:\n"
                                                 "  file\n"
                                                 "  pipe\n");
    ASSERT_TRUE(protocols);
    EXPECT_THAT(protocols->protocols.input, ElementsAre("file"));
    EXPECT_THAT(protocols->protocols.output, ElementsAre("file", "pipe"));

    // Section headings with nothing below them are a valid, empty answer. The title alone, tested
    // further down, is refused.
    const auto empty = FFmpegProtocols::from("Supported file protocols:\nInput:\nOutput:\n");
    ASSERT_TRUE(empty);
    EXPECT_EQ(json(*empty), R"({"protocols":{"input":[],"output":[]}})");

    expectRejected<FFmpegProtocols>("Supported file protocols:\n",
                                    "Invalid ffmpeg protocol output; unexpected format");
}

TEST(CinderjobBitstreamFilterListing, RealListingAndTitleOnly) {
    const auto listing = ffmpegListing("-bsfs");
    const auto filters = FFmpegBitstreamFilters::from(listing);
    ASSERT_TRUE(filters);
    const auto all = lines(listing);
    const auto named = std::count_if(all.begin(), all.end(),
                                     [](const std::string& line) { return !line.empty(); });
    // Each non-empty line but the title is one filter name; with 1 title and 40 names, named is 41
    // and the expected size 40.
    EXPECT_EQ(filters->bitstreamFilters.size(), static_cast<std::size_t>(named - 1));
    // The first name must come from the line straight after the title, so the title itself was not
    // taken for a filter.
    EXPECT_EQ(filters->bitstreamFilters.front(), all[1]);
    const auto& names = filters->bitstreamFilters;
    EXPECT_NE(std::find(names.begin(), names.end(), "h264_mp4toannexb"), names.end());
    EXPECT_TRUE(encoded(*filters)["bitstreamFilters"].is_array());

    // Unlike the protocol listing, this one has no section headings that could show an empty list
    // to be intended, so a title without names is refused.
    expectRejected<FFmpegBitstreamFilters>("Bitstream filters:\n",
                                           "Invalid ffmpeg bitstream output; unexpected format");
}

// ---------------------------------------------------------------------------
// Pixel and sample formats

TEST(CinderjobPixelFormatListing, RealListing) {
    const auto listing = ffmpegListing("-pix_fmts");
    const auto formats = FFmpegPixelFormats::from(listing);
    ASSERT_TRUE(formats);
    std::size_t expected = 0;
    for (const auto& line : lines(listing)) {
        // Pixel format lines have no leading blank: flags at 0 to 4, a blank at 5 and the name
        // from 6, hence the size test before the indexing. The heading "FLAGS NAME" fits that
        // shape but fails on its letters, and legend lines fail on the equals sign.
        expected += line.size() > 6 && line[5] == ' ' && line[6] != '=' &&
                            line.substr(0, 5).find_first_not_of("IOHPB.") == std::string::npos
                        ? 1
                        : 0;
    }
    EXPECT_EQ(formats->pixelFormats.size(), expected);
    using S = FFmpegPixelFormats::Support;
    // Returns a copy of the entry. The name has to be present in the listing, because the iterator
    // is dereferenced without comparing it with end. The entry's name is held in filter here, so
    // the shared find does not apply.
    auto byName = [&](const std::string& name) {
        return *std::find_if(formats->pixelFormats.begin(), formats->pixelFormats.end(),
                             [&](const auto& format) { return format.filter == name; });
    };
    const auto yuv420p = byName("yuv420p");
    EXPECT_EQ(yuv420p.components, 3);
    // Three 8-bit components do not make 24 bits here: each of the two chroma planes holds one
    // sample for four pixels, so the sum is 8 + 2 + 2 = 12.
    EXPECT_EQ(yuv420p.bitsPerPixel, 12);
    EXPECT_EQ(yuv420p.bitDepths, "8-8-8");
    EXPECT_THAT(yuv420p.support, ElementsAre(S::input, S::output));
    EXPECT_THAT(byName("pal8").support, ElementsAre(S::input, S::paletted));
    EXPECT_THAT(byName("monow").support, ElementsAre(S::input, S::output, S::bitstream));
    const auto vaapi = byName("vaapi");
    EXPECT_THAT(vaapi.support, ElementsAre(S::hardwareAccelerated));
    // A hardware surface has no component layout of its own to describe. Zero components and a
    // depth of "0" are what the listing says and do not mark a failed read.
    EXPECT_EQ(vaapi.components, 0);
    EXPECT_EQ(vaapi.bitDepths, "0");
    // The depths are kept as text because they can differ between components; here 1 + 2 + 1 gives
    // the 4 bits of the format.
    EXPECT_EQ(byName("bgr4").bitDepths, "1-2-1");

    const auto value = encoded(*formats);
    const auto& first = value["pixelFormats"][0];
    EXPECT_EQ(first["filter"], "yuv420p");
    EXPECT_EQ(first["components"], 3);
    EXPECT_EQ(first["support"], nlohmann::json({"input", "output"}));
}

// Five lines go in and two come out. A blank after the depths, a sixth flag character and a letter
// outside the set each cost the whole line, while a flag missing from its column, as in ".O...",
// only leaves that value out.
TEST(CinderjobPixelFormatListing, LinesThatDoNotFitAreSkipped) {
    const auto formats =
        FFmpegPixelFormats::from(".O... moved        3  24  8-8-8\n"
                                 "IO...  trailing    3  24  8-8-8 \n"
                                 "IO.... six         3  24  8-8-8\n"
                                 "IOX.. letter       3  24  8-8-8\n"
                                 "..... huge         99999999999999999999  7  1\n");
    ASSERT_TRUE(formats);
    ASSERT_EQ(formats->pixelFormats.size(), 2u);
    EXPECT_EQ(formats->pixelFormats[0].filter, "moved");
    EXPECT_THAT(formats->pixelFormats[0].support, ElementsAre(FFmpegPixelFormats::Support::output));
    EXPECT_EQ(formats->pixelFormats[1].filter, "huge");
    // Twenty digits do not fit a 64-bit integer. The number that cannot be held becomes 0, and the
    // entry stays with its other fields intact, as the 7 below shows.
    EXPECT_EQ(formats->pixelFormats[1].components, 0);
    EXPECT_EQ(formats->pixelFormats[1].bitsPerPixel, 7);
    EXPECT_THAT(formats->pixelFormats[1].support, IsEmpty());

    expectRejected<FFmpegPixelFormats>("Pixel formats:\nI.... = Supported Input\n-----\n",
                                       "Invalid ffmpeg pixel format output; unexpected format");
}

TEST(CinderjobSampleFormatListing, RealListingAndOddLines) {
    const auto formats = FFmpegSampleFormats::from(ffmpegListing("-sample_fmts"));
    ASSERT_TRUE(formats);
    ASSERT_EQ(formats->sampleFormats.size(), 12u);
    EXPECT_EQ(formats->sampleFormats[0].name, "u8");
    EXPECT_EQ(formats->sampleFormats[0].depth, 8);
    EXPECT_EQ(formats->sampleFormats[1].name, "s16");
    EXPECT_EQ(formats->sampleFormats[1].depth, 16);
    // Index 4 follows from ffmpeg's order, u8, s16, s32, flt, dbl, so this also checks that the
    // listing's order is kept.
    EXPECT_EQ(encoded(*formats)["sampleFormats"][4],
              nlohmann::json({{"name", "dbl"}, {"depth", 64}}));

    const auto odd = FFmpegSampleFormats::from("name   depth\n"
                                               "namely   8 \n"
                                               "abc12\n"
                                               "\n"
                                               "lonely\n");
    ASSERT_TRUE(odd);
    ASSERT_EQ(odd->sampleFormats.size(), 1u);
    // "abc12" has no blank between name and depth. The name takes all it can and leaves one digit
    // for the number, which gives "abc1" and 2. "lonely" has no digit to leave, so it yields no
    // entry.
    EXPECT_EQ(odd->sampleFormats[0].name, "abc1");
    EXPECT_EQ(odd->sampleFormats[0].depth, 2);
}

// ---------------------------------------------------------------------------
// Layouts and colours

TEST(CinderjobLayoutListing, RealListing) {
    const auto listing = ffmpegListing("-layouts");
    const auto layouts = FFmpegLayouts::from(listing);
    ASSERT_TRUE(layouts);
    // The listing: title, heading, channels, empty line, title, heading, layouts.
    const auto all = lines(listing);
    // The index of the empty line that parts the two sections; it also equals the number of lines
    // before it.
    const auto empty = std::find(all.begin(), all.end(), "") - all.begin();
    // Two of the lines before the gap are title and heading. Past it, the empty line, a title and
    // a heading have to come off: with 5 channels and 4 layouts the gap is at index 7 of 14 lines,
    // which gives 7 - 2 = 5 and 14 - 7 - 3 = 4.
    EXPECT_EQ(layouts->layouts.individual.size(), static_cast<std::size_t>(empty - 2));
    EXPECT_EQ(layouts->layouts.standard.size(), all.size() - empty - 3);
    EXPECT_EQ(layouts->layouts.individual[0].name, "FL");
    EXPECT_EQ(layouts->layouts.individual[0].description, "front left");
    const auto& standard = layouts->layouts.standard;
    const auto side = std::find_if(standard.begin(), standard.end(),
                                   [](const auto& layout) { return layout.name == "5.1(side)"; });
    // Has to be fatal, since the next line dereferences the iterator.
    ASSERT_NE(side, standard.end());
    EXPECT_EQ(side->description, "FL+FR+FC+LFE+SL+SR");
    EXPECT_EQ(encoded(*layouts)["layouts"]["standard"][1],
              nlohmann::json({{"name", "stereo"}, {"description", "FL+FR"}}));
}

// A line before any section is ignored. "Individuality" begins with the word that opens the first
// section, so it switches back to it and is not stored as a layout; that is why "FR" ends up among
// the individual channels although it comes after "mono".
TEST(CinderjobLayoutListing, SectionsSwitchByTheirFirstWord) {
    const auto layouts = FFmpegLayouts::from("early          ignored\n"
                                             "Individual channels:\n"
                                             "NAME           DESCRIPTION\n"
                                             "FL             front left  \n"
                                             "Standard channel layouts:\n"
                                             "NAME           DECOMPOSITION\n"
                                             "mono           FC\n"
                                             "Individuality  switches too\n"
                                             "FR             front right\n");
    ASSERT_TRUE(layouts);
    ASSERT_EQ(layouts->layouts.individual.size(), 2u);
    // Trailing blanks belong to the description here and are not trimmed, whereas in the colour
    // listing a trailing blank costs the line.
    EXPECT_EQ(layouts->layouts.individual[0].description, "front left  ");
    EXPECT_EQ(layouts->layouts.individual[1].name, "FR");
    ASSERT_EQ(layouts->layouts.standard.size(), 1u);
    EXPECT_EQ(layouts->layouts.standard[0].name, "mono");

    // As with protocols, the section titles are enough for a valid answer, and both lists are
    // written out even when they are empty.
    const auto titlesOnly =
        FFmpegLayouts::from("Individual channels:\nStandard channel layouts:\n");
    ASSERT_TRUE(titlesOnly);
    EXPECT_EQ(json(*titlesOnly), R"({"layouts":{"individual":[],"standard":[]}})");
}

TEST(CinderjobColorListing, RealListingAndOddLines) {
    const auto colors = FFmpegColors::from(ffmpegListing("-colors"));
    ASSERT_TRUE(colors);
    EXPECT_EQ(colors->colors.size(), 140u);
    EXPECT_EQ(colors->colors[0].name, "AliceBlue");
    EXPECT_EQ(colors->colors[0].rgb, "#f0f8ff");
    EXPECT_EQ(encoded(*colors)["colors"][0],
              nlohmann::json({{"name", "AliceBlue"}, {"rgb", "#f0f8ff"}}));

    // One entry survives out of four lines: the heading, the value followed by a blank and the
    // line with a third word all fail to fit. The value that is kept retains its upper-case
    // digits, so rgb is passed on as written and not normalised.
    const auto odd = FFmpegColors::from("name                             #RRGGBB\n"
                                        "Trailing                         #000000 \n"
                                        "Three                            words here\n"
                                        "Kept                             #ABCDEF\n");
    ASSERT_TRUE(odd);
    ASSERT_EQ(odd->colors.size(), 1u);
    EXPECT_EQ(odd->colors[0].rgb, "#ABCDEF");

    expectRejected<FFmpegColors>("name                             #RRGGBB\n",
                                 "Invalid ffmpeg color output; unexpected format");
}

// ---------------------------------------------------------------------------
// Filters

TEST(CinderjobFilterListing, RealListingWithThreeFlagColumns) {
    const auto listing = ffmpegListing("-filters");
    const auto filters = FFmpegFilters::from(listing);
    ASSERT_TRUE(filters);
    // C is allowed as a letter so that entries with a mark in the third column are counted too,
    // although that column has no counterpart in support.
    EXPECT_EQ(filters->filters.size(), countFlagLines(listing, 3, "TSC."));
    EXPECT_GT(filters->filters.size(), 500u);
    using S = FFmpegFilters::Support;
    // Filters hold their name in filter, as pixel formats do. Here too the name must be in the
    // listing, because the result of the search is dereferenced at once.
    auto byName = [&](const std::string& name) {
        return *std::find_if(filters->filters.begin(), filters->filters.end(),
                             [&](const auto& filter) { return filter.filter == name; });
    };
    const auto overlay = byName("overlay");
    EXPECT_THAT(overlay.support, ElementsAre(S::timeline, S::slice));
    // One letter for each input and output: two video streams go in and one comes out.
    EXPECT_EQ(overlay.workflow, "VV->V");
    EXPECT_EQ(overlay.description, "Overlay a video source on top of the input.");
    EXPECT_THAT(byName("volume").support, ElementsAre(S::timeline));
    EXPECT_THAT(byName("scale").support, IsEmpty());
    EXPECT_THAT(byName("afir").support, ElementsAre(S::slice));
    // The bar stands where a source has no input, so it has to be accepted as part of the
    // workflow.
    EXPECT_EQ(byName("anullsrc").workflow, "|->A");
    EXPECT_EQ(encoded(*filters)["filters"][0]["filter"], filters->filters[0].filter);
}

TEST(CinderjobFilterListing, FlagsAndOddLines) {
    using S = FFmpegFilters::Support;
    const auto filters = FFmpegFilters::from("Filters:\n"
                                             "  T.. = Timeline support\n"
                                             "  A = Audio input/output\n"
                                             " TS two              V->V       Both flags\n"
                                             " ST swapped          V->V       Out of place\n"
                                             " .. none             A->A       Neither  \n"
                                             " TSX third           V->V       Unknown third flag\n"
                                             " T single            V->V       One flag\n"
                                             "  .S. indented       V->V       Two blanks\n"
                                             " T.C bare            V->V\n"
                                             " .S. next            A->A       After a bare one\n");
    ASSERT_TRUE(filters);
    // Eight lines follow the legend and five are read: an unknown third flag, a single flag column
    // and a second leading blank each cost the whole line. " ST swapped" is kept, but with both
    // letters out of place its support is empty.
    ASSERT_EQ(filters->filters.size(), 5u);
    EXPECT_THAT(filters->filters[0].support, ElementsAre(S::timeline, S::slice));
    EXPECT_THAT(filters->filters[1].support, IsEmpty());
    // The closing blanks stay in the description, as they do for layouts.
    EXPECT_EQ(filters->filters[2].description, "Neither  ");
    EXPECT_EQ(filters->filters[3].filter, "bare");
    EXPECT_EQ(filters->filters[3].description, "");
    // The C in the third column is accepted and adds no value of its own, so timeline is all that
    // remains of "T.C".
    EXPECT_THAT(filters->filters[3].support, ElementsAre(S::timeline));
    // The entry before this one ends right after its workflow. Finding "next" as an entry shows
    // that the missing description was not filled from the following line.
    EXPECT_EQ(filters->filters[4].filter, "next");
    EXPECT_EQ(encoded(*filters)["filters"][0]["support"], nlohmann::json({"timeline", "slice"}));

    // Legend lines alone are no filters, even though they are indented and begin with flag letters
    // or a workflow sign, so the listing counts as unreadable.
    expectRejected<FFmpegFilters>(
        "Filters:\n  T.. = Timeline support\n  | = Source or sink filter\n",
        "Invalid ffmpeg filter output; unexpected format");
}

} // namespace
} // namespace cinderjob
