// The generated media is what later tests rely on: real files, DASH tracks
// whose top-level segment index covers every fragment, an HLS master with two
// variants and two audio languages, and codecs as the manifest says.
#include "MediaFixtures.h"

#include "ChildProcess.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>

namespace orvane::fixtures {
namespace {

// A file that cannot be opened gives an empty string, so the failure shows up in the caller's
// checks on the content.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each step moves the value up one byte and adds the next: 00 00 01 2c gives 300. The cast keeps
// bytes from 0x80 up from being sign-extended, and at() throws when the field runs past the end of
// the data. A width above 8 would lose the leading bytes.
std::uint64_t bigEndian(const std::string& data, size_t offset, size_t width) {
    std::uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value = (value << 8) | static_cast<unsigned char>(data.at(offset + i));
    return value;
}

// What the sidx box says. sizes and durations run in parallel, one entry for each reference;
// without a sidx, found stays false and both are empty.
struct TopLevelIndex {
    bool found = false;
    std::string boxesBefore;    // types of the boxes ahead of the index
    std::uint64_t indexEnd = 0; // first byte after the sidx box
    // Counted from indexEnd, not from the start of the file.
    std::uint64_t firstOffset = 0;
    // Units per second for the durations: 30720 at a timescale of 15360 is two seconds.
    std::uint64_t timescale = 0;
    std::vector<std::uint64_t> sizes;
    std::vector<std::uint64_t> durations;
};

// Walks the top-level boxes up to the first sidx (the way a player reads it).
TopLevelIndex readTopLevelIndex(const std::string& data) {
    TopLevelIndex index;
    // A box header is a 4-byte size and a 4-byte type, so the walk ends when fewer than 8 bytes
    // are left.
    for (size_t p = 0; p + 8 <= data.size();) {
        const auto size = bigEndian(data, p, 4);
        const std::string type = data.substr(p + 4, 4);
        // The size includes the header. The special sizes 0 (to the end of the file) and 1 (a
        // 64-bit size follows) end the walk here too; stepping on by 0 would never finish.
        if (size < 8)
            break;
        if (type == "sidx") {
            // The version byte follows the header. Version 0 stores the earliest time and the
            // first offset in 4 bytes each, later ones in 8, which shifts every field after the
            // timescale.
            const bool wide = data.at(p + 8) != 0;
            index.found = true;
            index.indexEnd = p + size;
            index.timescale = bigEndian(data, p + 16, 4);
            index.firstOffset = bigEndian(data, p + (wide ? 28 : 24), wide ? 8 : 4);
            // After the first offset come two reserved bytes, then the count: 24 + 4 + 2 = 30 in
            // the narrow form and 28 + 8 + 2 = 38 in the wide one.
            const size_t countAt = p + (wide ? 38 : 30);
            const auto count = bigEndian(data, countAt, 2);
            for (size_t i = 0; i < count; ++i) {
                // A reference takes 12 bytes: type and size, duration, and a word on stream access
                // points that is not read here.
                const size_t ref = countAt + 2 + 12 * i;
                // The top bit tells whether the reference leads to another index or to media, so
                // it is masked off to leave the 31-bit size.
                index.sizes.push_back(bigEndian(data, ref, 4) & 0x7fffffffu);
                index.durations.push_back(bigEndian(data, ref + 4, 4));
            }
            return index;
        }
        // Every type gets a trailing space, which the expected text in the test has to include.
        index.boxesBefore += type + " ";
        p += size;
    }
    return index;
}

// Returns ffprobe's stream list with codec type, codec name and language tag. The exit code is
// checked with EXPECT because ASSERT works only in functions that return void; output without a
// streams list throws and ends the test.
nlohmann::json probeStreams(const std::filesystem::path& file) {
    const auto result = runCommand({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                                    "stream=codec_type,codec_name:stream_tags=language", "-of",
                                    "json", file.string()});
    EXPECT_EQ(result.exitCode, 0) << file;
    return nlohmann::json::parse(result.output).at("streams");
}

TEST(MediaFixturesTest, EveryManifestItemExistsWithItsSize) {
    const auto& media = MediaFixtures::get();
    for (const char* name :
         {"progressive", "dash_video_h264_180", "dash_video_h264_90", "dash_audio_aac_en",
          "dash_audio_aac_de", "hls_master", "vtt", "vtt_segmented"})
        EXPECT_TRUE(media.has(name)) << name;
    for (const auto& [name, item] : media.manifest().at("items").items()) {
        const auto path = media.path(name);
        ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
        EXPECT_EQ(std::filesystem::file_size(path), item.at("size").get<std::uintmax_t>()) << name;
    }
    // A second call gives the same set without generating again.
    EXPECT_EQ(&MediaFixtures::get(), &media);
    // An object built straight on the finished folder must read the same manifest.
    EXPECT_EQ(MediaFixtures(media.dir()).manifest(), media.manifest());
}

TEST(MediaFixturesTest, DashTracksHaveATopLevelIndexCoveringEveryFragment) {
    const auto& media = MediaFixtures::get();
    int tracks = 0;
    for (const auto& [name, item] : media.manifest().at("items").items()) {
        // rfind with position 0 looks only at the start of the name, so this is a "starts with"
        // test.
        if (name.rfind("dash_", 0) != 0)
            continue;
        ++tracks;
        SCOPED_TRACE(name);
        const std::string data = readFile(media.path(name));
        const auto index = readTopLevelIndex(data);
        ASSERT_TRUE(index.found);
        // Nothing but these two boxes may come first, so a player finds the index before any media
        // data.
        EXPECT_EQ(index.boxesBefore, "ftyp moov ");
        ASSERT_GT(index.timescale, 0u);
        ASSERT_GE(index.sizes.size(), 5u);
        std::uint64_t bytes = 0;
        double seconds = 0;
        for (size_t i = 0; i < index.sizes.size(); ++i) {
            bytes += index.sizes[i];
            // Durations are turned into seconds one by one, since the manifest gives the track's
            // length in seconds.
            seconds += static_cast<double>(index.durations[i]) / index.timescale;
        }
        // The referenced segments run exactly to the end of the file.
        EXPECT_EQ(index.indexEnd + index.firstOffset + bytes, data.size());
        EXPECT_NEAR(seconds, item.at("duration").get<double>(), 0.2);
        // Each segment starts with a fragment.
        EXPECT_EQ(data.substr(index.indexEnd + index.firstOffset + 4, 4), "moof");
    }
    // Without this count the test would pass if no item name matched the prefix.
    EXPECT_GE(tracks, 4);
}

TEST(MediaFixturesTest, CodecsAreWhatTheManifestSays) {
    const auto& media = MediaFixtures::get();
    const auto progressive = probeStreams(media.path("progressive"));
    ASSERT_EQ(progressive.size(), 2u);
    EXPECT_EQ(progressive[0].at("codec_type"), "video");
    EXPECT_EQ(progressive[0].at("codec_name"), "h264");
    EXPECT_EQ(progressive[1].at("codec_type"), "audio");
    EXPECT_EQ(progressive[1].at("codec_name"), "aac");

    for (const auto& [name, item] : media.manifest().at("items").items()) {
        if (name.rfind("dash_", 0) != 0)
            continue;
        SCOPED_TRACE(name);
        const auto streams = probeStreams(media.path(name));
        ASSERT_EQ(streams.size(), 1u);
        EXPECT_EQ(streams[0].at("codec_type"), item.at("kind"));
        EXPECT_EQ(streams[0].at("codec_name"), item.at("codec"));
    }
}

// Returns the lines that have the prefix in their first column, in file order, which lets callers
// check positions as well as counts.
std::vector<std::string> linesStartingWith(const std::string& text, std::string_view prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    return lines;
}

TEST(MediaFixturesTest, HlsMasterHasTwoVariantsAndTwoAudioLanguages) {
    const auto& media = MediaFixtures::get();
    const auto masterPath = media.path("hls_master");
    const std::string master = readFile(masterPath);
    ASSERT_EQ(master.rfind("#EXTM3U", 0), 0u);

    const auto variants = linesStartingWith(master, "#EXT-X-STREAM-INF:");
    ASSERT_EQ(variants.size(), 2u);
    for (const auto& line : variants)
        EXPECT_NE(line.find("AUDIO=\"group_audio\""), std::string::npos) << line;
    const auto renditions = linesStartingWith(master, "#EXT-X-MEDIA:TYPE=AUDIO");
    ASSERT_EQ(renditions.size(), 2u);
    // The order is part of the check: English is the first rendition, German the second.
    EXPECT_NE(renditions[0].find("LANGUAGE=\"en\""), std::string::npos);
    EXPECT_NE(renditions[1].find("LANGUAGE=\"de\""), std::string::npos);

    // Every playlist the master names is a finished VOD playlist whose
    // segments exist.
    std::vector<std::string> uris;
    // The addresses come from the manifest and are then looked up in the master, so the two have
    // to agree.
    for (const auto& v : media.item("hls_master").at("variants"))
        uris.push_back(v.at("uri"));
    for (const auto& a : media.item("hls_master").at("audio"))
        uris.push_back(a.at("uri"));
    for (const auto& uri : uris) {
        SCOPED_TRACE(uri);
        EXPECT_NE(master.find(uri), std::string::npos);
        // Addresses in the master are relative to the master, and segment names in a playlist are
        // relative to that playlist, hence the two different parent folders.
        const auto playlistPath = masterPath.parent_path() / uri;
        const std::string playlist = readFile(playlistPath);
        EXPECT_NE(playlist.find("#EXT-X-ENDLIST"), std::string::npos);
        std::istringstream in(playlist);
        int segments = 0;
        for (std::string line; std::getline(in, line);) {
            // In a playlist, lines that are neither empty nor start with '#' are segment
            // addresses.
            if (line.empty() || line[0] == '#')
                continue;
            ++segments;
            EXPECT_TRUE(std::filesystem::is_regular_file(playlistPath.parent_path() / line));
        }
        // A playlist without segments would otherwise get through the loop unchecked.
        EXPECT_GE(segments, 3);
    }
}

TEST(MediaFixturesTest, CaptionsAreWebVtt) {
    const auto& media = MediaFixtures::get();
    const std::string vtt = readFile(media.path("vtt"));
    EXPECT_EQ(vtt.rfind("WEBVTT\n", 0), 0u);
    // Timing lines are recognised by their hour field, so this count holds only while all cues
    // start within the first hour.
    EXPECT_EQ(linesStartingWith(vtt, "00:").size(), media.item("vtt").at("cues").size());
    const auto playlistPath = media.path("vtt_segmented");
    EXPECT_EQ(readFile(playlistPath).rfind("#EXTM3U", 0), 0u);
    for (const auto& segment : media.item("vtt_segmented").at("segments"))
        EXPECT_EQ(
            readFile(playlistPath.parent_path() / segment.get<std::string>()).rfind("WEBVTT", 0),
            0u);
}

// The archive item's file: long, H.264 and AAC, ten pictures a second or
// more over its whole length, and a tone that is not silence.
TEST(MediaFixturesTest, TheArchiveFileIsLongWithPicturesAndATone) {
    const auto& media = MediaFixtures::get();
    const auto file = media.path("archive_long").string();
    const auto probe = runCommand({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                                   "format=duration:stream=codec_name,avg_frame_rate,nb_frames",
                                   "-of", "json", file});
    ASSERT_EQ(probe.exitCode, 0);
    const auto report = nlohmann::json::parse(probe.output);
    // ffprobe writes the duration and the picture count as JSON strings, so both go through stod.
    const double duration = std::stod(report.at("format").at("duration").get<std::string>());
    EXPECT_NEAR(duration, 596, 1);
    const auto& streams = report.at("streams");
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].at("codec_name"), "h264");
    EXPECT_EQ(streams[1].at("codec_name"), "aac");
    // With a length near 596 s this asks for about 5960 pictures, so a file whose video stops
    // early fails even if its duration is right.
    EXPECT_GE(std::stod(streams[0].at("nb_frames").get<std::string>()), 10 * duration);

    // The level of a second past the first repetitions of the encoded piece.
    const auto samples =
        runCommand({"/usr/bin/ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-ss", "300",
                    "-t", "1", "-i", file, "-f", "f32le", "-ac", "1", "-"});
    ASSERT_EQ(samples.exitCode, 0);
    // The output is raw mono 32-bit float, four bytes a sample.
    const std::size_t count = samples.output.size() / sizeof(float);
    // One second was asked for, so a much shorter output means the seek or the decoding went
    // wrong. It also keeps the count below from being zero.
    ASSERT_GT(count, 10000u);
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        float sample = 0;
        // Copying the bytes avoids reading the character buffer through a float pointer, which the
        // language does not allow.
        std::memcpy(&sample, samples.output.data() + i * sizeof(float), sizeof(float));
        sum += static_cast<double>(sample) * sample;
    }
    // This is the root mean square. A sine wave has its peak divided by 1.41, so 0.05 asks for a
    // peak of about 0.07.
    EXPECT_GT(std::sqrt(sum / static_cast<double>(count)), 0.05) << "a tone, not silence";
}

TEST(MediaFixturesTest, TheTalkHasCaptionsInThreeLanguagesWithCuesFarApart) {
    const auto& media = MediaFixtures::get();
    for (const char* language : {"en", "de", "fr"}) {
        SCOPED_TRACE(language);
        const std::string item = std::string("talk_vtt_") + language;
        const std::string vtt = readFile(media.path(item));
        EXPECT_EQ(vtt.rfind("WEBVTT\n", 0), 0u);
        const auto cues = linesStartingWith(vtt, "00:");
        // For these items the manifest holds the number of cues, while for the "vtt" item above it
        // holds a list.
        EXPECT_EQ(cues.size(), media.item(item).at("cues").get<std::size_t>());
        // More than 15 s between cue starts: one transcript paragraph each.
        ASSERT_GE(cues.size(), 11u);
        // The first 12 characters of a timing line are the start time as HH:MM:SS.mmm. Starts at 1
        // s and 17 s are 16 s apart, just over the limit named above.
        EXPECT_EQ(cues[0].substr(0, 12), "00:00:01.000");
        EXPECT_EQ(cues[1].substr(0, 12), "00:00:17.000");
    }
}

} // namespace
} // namespace orvane::fixtures
