// The playlists the DASH synthesiser writes, byte for byte: variant order,
// start choice and label, renditions, attributes and segment lines. Also run
// under a locale with a decimal comma, which must change nothing.
#include "LocaleEnvironment.h"
#include "Platform/Testing/QtPrinters.h"
#include "Streams/DASHSynth.h"

#include <gtest/gtest.h>

using namespace orvane;

namespace {

// The variable exists only so that the call runs during static initialisation, before the tests
// start. GoogleTest takes ownership of the environment, so nothing here deletes it.
const auto* const playlistLocale =
    ::testing::AddGlobalTestEnvironment(new testsupport::LocaleEnvironment);

// An index of two 10-second segments with exactly these rates.
SegmentIndex indexWith(std::int64_t average, std::int64_t peak) {
    // Bytes of 10 seconds at the peak rate: a peak of 1,200,000 bit/s gives 1,500,000 bytes.
    const std::int64_t second = peak * 10 / 8;
    // The first segment gets what is left of 20 seconds at the average rate. For
    // indexWith(1000000, 1200000) that is 2,500,000 - 1,500,000 = 1,000,000 bytes, or 800,000
    // bit/s. The peak must not be below the average, or this segment would become the faster one,
    // and it must stay under twice the average, or nothing is left for this segment.
    const std::int64_t first = average * 20 / 8 - second;
    // Each segment is offset, size and seconds, so the second starts where the first ends.
    return SegmentIndex{0, {{0, first, 10.0}, {first, second, 10.0}}};
}

// An absent height or frame rate leaves its attribute out of the playlist, which is why these are
// optional. The default of 30 is written as "30.000".
DASHTrack videoTrack(const char* id, const char* codecs, std::optional<std::int64_t> width,
                     std::optional<std::int64_t> height, std::optional<double> fps = 30.0) {
    DASHTrack t;
    t.id = QString::fromLatin1(id);
    // The address already has a query, so a media playlist adds its byte range with "&range=".
    t.url = QStringLiteral("https://media.example/videoplayback?itag=") + t.id;
    t.codecs = QString::fromLatin1(codecs);
    t.width = width;
    t.height = height;
    t.fps = fps;
    return t;
}

// Without a name the rendition is called by its language, and without either "Audio"; the
// rendition test below covers both.
DASHTrack audioTrack(const char* id, std::optional<QString> language, std::optional<QString> name,
                     bool isDefault) {
    DASHTrack t;
    t.id = QString::fromLatin1(id);
    t.url = QStringLiteral("https://media.example/videoplayback?itag=") + t.id;
    t.codecs = QStringLiteral("mp4a.40.2");
    t.language = std::move(language);
    t.name = std::move(name);
    t.isDefault = isDefault;
    t.isAudio = true;
    return t;
}

// Each test builds its own copy, so one that drops an index or changes a bit rate cannot disturb
// another.
struct Catalogue {
    // The order matters: tracks of equal height are written in it, so 136 comes before 398 and 137
    // before 399. The budget test also reaches 136 by its position, as element 1.
    std::vector<DASHTrack> videoTracks{
        videoTrack("135", "avc1.4d401e", 854, 480),
        videoTrack("136", "avc1.4d401f", 1280, 720, 29.97),
        videoTrack("137", "avc1.640028", 1920, 1080),
        videoTrack("398", "av01.0.05M.08", 1280, 720),
        videoTrack("399", "av01.0.08M.08", 1920, 1080),
    };
    // The default track stands second, so the expected text shows that DEFAULT=YES follows the
    // flag and not the position, and that the renditions are not reordered.
    std::vector<DASHTrack> audioTracks{
        audioTrack("141", QStringLiteral("de"), QStringLiteral("Deutsch"), false),
        audioTrack("140", QStringLiteral("en"), QStringLiteral("English"), true),
    };
    // Keyed by track id. The audio adds 160,000 to every peak and 130,000 to every average, so 398
    // is written with 2,000,000 + 160,000 = 2,160,000 and 1,800,000 + 130,000 = 1,930,000.
    std::map<QString, SegmentIndex> indexes{
        {QStringLiteral("135"), indexWith(1000000, 1200000)},
        {QStringLiteral("136"), indexWith(2500000, 3000000)},
        {QStringLiteral("137"), indexWith(4500000, 5400000)},
        {QStringLiteral("398"), indexWith(1800000, 2000000)},
        {QStringLiteral("399"), indexWith(3000000, 3600000)},
        // Peaks 160,000 and 140,000 and averages 128,000 and 130,000: each
        // figure takes the larger, from different tracks.
        {QStringLiteral("141"), indexWith(128000, 160000)},
        {QStringLiteral("140"), indexWith(130000, 140000)},
    };
};

// The start budget and the AV1 setting do not touch this part, so both master playlists below
// begin with it.
const char* const renditions = "#EXTM3U\n"
                               "#EXT-X-VERSION:7\n"
                               "#EXT-X-INDEPENDENT-SEGMENTS\n"
                               "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Deutsch\",LANGUAGE="
                               "\"de\",DEFAULT=NO,AUTOSELECT=YES,"
                               "CHANNELS=\"2\",URI=\"orvane-dash://vid_ABC-123/141.m3u8\"\n"
                               "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",LANGUAGE="
                               "\"en\",DEFAULT=YES,AUTOSELECT=YES,"
                               "CHANNELS=\"2\",URI=\"orvane-dash://vid_ABC-123/140.m3u8\"\n";

// The id is the first parameter but fills the last placeholder, since the address ends the entry.
// The audio codec is joined to the video codec here, so callers pass the video codec alone.
QString entry(const char* id, const char* bandwidth, const char* average, const char* codecs,
              const char* resolution, const char* frameRate) {
    // One call with all six values replaces the placeholders in a single pass, so a value is never
    // searched for placeholders itself.
    return QStringLiteral(
               "#EXT-X-STREAM-INF:BANDWIDTH=%1,AVERAGE-BANDWIDTH=%2,CODECS=\"%3,mp4a.40.2\","
               "RESOLUTION=%4,FRAME-RATE=%5,AUDIO=\"aud\"\norvane-dash://vid_ABC-123/%6.m3u8\n")
        .arg(QLatin1String(bandwidth), QLatin1String(average), QLatin1String(codecs),
             QLatin1String(resolution), QLatin1String(frameRate), QLatin1String(id));
}

} // namespace

TEST(DASHPlaylistGolden, MasterStartsOnTheLeadsThatFitTheBudget) {
    const Catalogue c;
    // AV1 decoded in hardware: the AV1 lead first, at the height of the
    // H.264 start track (the 720-line one: 2,500,000 + 130,000 of audio fit
    // 3,000,000), then the other tracks by height.
    const auto withAV1 = DASHSynth::masterPlaylist(QStringLiteral("vid_ABC-123"), c.videoTracks,
                                                   c.audioTracks, c.indexes, 3000000, true);
    // The leads 398 and 136 are not repeated among the rest, which run 480, 1080, 1080.
    EXPECT_EQ(withAV1.text,
              QLatin1String(renditions) +
                  entry("398", "2160000", "1930000", "av01.0.05M.08", "1280x720", "30.000") +
                  entry("136", "3160000", "2630000", "avc1.4d401f", "1280x720", "29.970") +
                  entry("135", "1360000", "1130000", "avc1.4d401e", "854x480", "30.000") +
                  entry("137", "5560000", "4630000", "avc1.640028", "1920x1080", "30.000") +
                  entry("399", "3760000", "3130000", "av01.0.08M.08", "1920x1080", "30.000"));
    // The label gives the average with audio, in thousands: 1,930,000 becomes 1930kbps. With two
    // leads, both are named in playlist order.
    EXPECT_EQ(withAV1.label, QStringLiteral("DASH→HLS 720p av01 1930kbps | 720p avc1 2630kbps"));

    // Without it, the H.264 track leads alone; equal heights keep their order.
    const auto withoutAV1 = DASHSynth::masterPlaylist(QStringLiteral("vid_ABC-123"), c.videoTracks,
                                                      c.audioTracks, c.indexes, 3000000, false);
    // AV1 tracks are still listed without hardware decoding; they only lose the lead. 398
    // therefore moves behind 135, to its place by height.
    EXPECT_EQ(withoutAV1.text,
              QLatin1String(renditions) +
                  entry("136", "3160000", "2630000", "avc1.4d401f", "1280x720", "29.970") +
                  entry("135", "1360000", "1130000", "avc1.4d401e", "854x480", "30.000") +
                  entry("398", "2160000", "1930000", "av01.0.05M.08", "1280x720", "30.000") +
                  entry("137", "5560000", "4630000", "avc1.640028", "1920x1080", "30.000") +
                  entry("399", "3760000", "3130000", "av01.0.08M.08", "1920x1080", "30.000"));
    EXPECT_EQ(withoutAV1.label, QStringLiteral("DASH→HLS 720p avc1 2630kbps"));
}

// The cost of a track is its average plus the larger audio average, and a cost equal to the budget
// fits. 136 costs 2,500,000 + 130,000 = 2,630,000, so a budget of 2,629,999 falls back to 480
// lines and one more bit per second admits 720. The peak of 3,160,000 plays no part.
TEST(DASHPlaylistGolden, StartChoiceFollowsTheBudget) {
    const Catalogue c;
    struct Case {
        std::int64_t budget;
        bool av1;
        const char* label;
    };
    // In the last row 137 costs 4,630,000 and fits, so the AV1 lead is looked for at 1080 lines
    // and 399 is found.
    const std::vector<Case> cases = {
        // Nothing fits: the lightest H.264 track sets the height; AV1 has
        // nothing that low and leads with its smallest.
        {1000000, true, "DASH→HLS 720p av01 1930kbps | 480p avc1 1130kbps"},
        {1130000, false, "DASH→HLS 480p avc1 1130kbps"},
        {2629999, false, "DASH→HLS 480p avc1 1130kbps"},
        {2630000, false, "DASH→HLS 720p avc1 2630kbps"},
        {8000000, true, "DASH→HLS 1080p av01 3130kbps | 1080p avc1 4630kbps"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(DASHSynth::masterPlaylist(QStringLiteral("v"), c.videoTracks, c.audioTracks,
                                            c.indexes, k.budget, k.av1)
                      .label,
                  QString::fromUtf8(k.label))
            << k.budget;

    // A track without an index counts at its bit rate and gets no entry.
    std::map<QString, SegmentIndex> partial = c.indexes;
    // Only the index goes; the track itself stays in the list.
    partial.erase(QStringLiteral("136"));
    std::vector<DASHTrack> tracks = c.videoTracks;
    // Element 1 is 136. Its cost becomes 2,000,000 + 130,000 = 2,130,000, which fits 3,000,000 and
    // is above 480 lines, so it is still the start choice.
    tracks[1].bitrate = 2000000;
    const auto missing = DASHSynth::masterPlaylist(QStringLiteral("v"), tracks, c.audioTracks,
                                                   partial, 3000000, false);
    // The label comes from the start choice, so it can name a track that has no entry in the text.
    EXPECT_EQ(missing.label, QStringLiteral("DASH→HLS 720p avc1 2130kbps"));
    EXPECT_FALSE(missing.text.contains(QLatin1String("/136.m3u8\n")));
    // Five video tracks less the one without an index.
    EXPECT_EQ(missing.text.count(QLatin1String("#EXT-X-STREAM-INF")), 4);
}

TEST(DASHPlaylistGolden, RenditionNamesAndTheDefaultTrack) {
    // The three tracks go from full to bare: a name with quotes, a language only, and neither.
    // Double quotes would end the attribute, so they come out as single ones.
    std::vector<DASHTrack> tracks = {
        audioTrack("a1", QStringLiteral("en-US"), QStringLiteral("The \"best\" mix"), false),
        audioTrack("a2", QStringLiteral("fr"), std::nullopt, false),
        audioTrack("a3", std::nullopt, std::nullopt, false),
    };
    // Only the video track has an index. The audio tracks are still listed as renditions, and the
    // audio codec is still added to CODECS.
    std::map<QString, SegmentIndex> indexes{{QStringLiteral("v"), indexWith(1000000, 1000000)}};
    const std::vector<DASHTrack> one{videoTrack("v", "avc1.4d401e", 854, 480)};
    const QString text =
        DASHSynth::masterPlaylist(QStringLiteral("x"), one, tracks, indexes, 3000000, false).text;
    // No default track: the first gets YES. Audio without an index adds
    // nothing to the rates.
    EXPECT_EQ(text,
              QStringLiteral(
                  "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-INDEPENDENT-SEGMENTS\n"
                  "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"The 'best' "
                  "mix\",LANGUAGE=\"en-US\",DEFAULT=YES,"
                  "AUTOSELECT=YES,CHANNELS=\"2\",URI=\"orvane-dash://x/a1.m3u8\"\n"
                  "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"fr\",LANGUAGE=\"fr\",DEFAULT=NO,"
                  "AUTOSELECT=YES,CHANNELS=\"2\",URI=\"orvane-dash://x/a2.m3u8\"\n"
                  "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Audio\",DEFAULT=NO,"
                  "AUTOSELECT=YES,CHANNELS=\"2\",URI=\"orvane-dash://x/a3.m3u8\"\n"
                  "#EXT-X-STREAM-INF:BANDWIDTH=1000000,AVERAGE-BANDWIDTH=1000000,CODECS=\"avc1."
                  "4d401e,mp4a.40.2\","
                  "RESOLUTION=854x480,FRAME-RATE=30.000,AUDIO=\"aud\"\norvane-dash://x/v.m3u8\n"));

    // A line break or quote from outside never escapes its attribute.
    tracks = {
        audioTrack("a1", QStringLiteral("en\"\n#EXT-X-ENDLIST"), QStringLiteral("A\r\nB"), true)};
    const QString hostile =
        DASHSynth::masterPlaylist(QStringLiteral("x"), one, tracks, indexes, 3000000, false).text;
    // The quote in the language becomes a single one and the line breaks vanish, so the tag stays
    // inside the attribute as plain text.
    EXPECT_TRUE(
        hostile.contains(QLatin1String("NAME=\"AB\",LANGUAGE=\"en'#EXT-X-ENDLIST\",DEFAULT=YES")))
        << hostile.toStdString();
    // Three header lines, one rendition, and two lines for the video entry. A line break that got
    // through would make it seven.
    EXPECT_EQ(hostile.count(QLatin1Char('\n')), 6);
}

TEST(DASHPlaylistGolden, TracksWithoutAudioHeightOrRateAreWrittenPlainly) {
    // Heights 1080, 360, none and 720 after the lead: none, 360, 720, 1080.
    const std::vector<DASHTrack> tracks = {
        videoTrack("lead", "avc1.4d401e", 854, 480, std::nullopt),
        videoTrack("h1080", "avc1.640028", 1920, 1080),
        videoTrack("h360", "avc1.4d4015", 640, 360),
        videoTrack("none", "avc1.4d400c", 256, std::nullopt),
        videoTrack("h720", "avc1.4d401f", 1280, 720),
    };
    // With a budget of 1,200,000 and no audio, lead, h360 and none all fit by rate. The tallest of
    // them, 480 lines, is chosen, not the lightest.
    const std::map<QString, SegmentIndex> indexes{
        {QStringLiteral("lead"), indexWith(1000000, 1000000)},
        {QStringLiteral("h1080"), indexWith(5000000, 5000000)},
        {QStringLiteral("h360"), indexWith(500000, 500000)},
        {QStringLiteral("none"), indexWith(300000, 300000)},
        {QStringLiteral("h720"), indexWith(2000000, 2000000)},
    };
    const auto playlist =
        DASHSynth::masterPlaylist(QStringLiteral("x"), tracks, {}, indexes, 1200000, true);
    // Without audio there is neither an AUDIO attribute nor an audio codec, and the rates are the
    // video's own. The lead has no frame rate and so no FRAME-RATE. The track called none has a
    // width of 256 but no height, and RESOLUTION needs both.
    EXPECT_EQ(
        playlist.text,
        QStringLiteral(
            "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-INDEPENDENT-SEGMENTS\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=1000000,AVERAGE-BANDWIDTH=1000000,CODECS=\"avc1.4d401e\","
            "RESOLUTION=854x480\norvane-dash://x/lead.m3u8\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=300000,AVERAGE-BANDWIDTH=300000,CODECS=\"avc1.4d400c\","
            "FRAME-RATE=30.000\norvane-dash://x/none.m3u8\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=500000,AVERAGE-BANDWIDTH=500000,CODECS=\"avc1.4d4015\","
            "RESOLUTION=640x360,FRAME-RATE=30.000\norvane-dash://x/h360.m3u8\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=2000000,AVERAGE-BANDWIDTH=2000000,CODECS=\"avc1.4d401f\","
            "RESOLUTION=1280x720,FRAME-RATE=30.000\norvane-dash://x/h720.m3u8\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=5000000,AVERAGE-BANDWIDTH=5000000,CODECS=\"avc1.640028\","
            "RESOLUTION=1920x1080,FRAME-RATE=30.000\norvane-dash://x/h1080.m3u8\n"));
    // No AV1 track: AV1 contributes no lead even when decoded in hardware.
    EXPECT_EQ(playlist.label, QStringLiteral("DASH→HLS 480p avc1 1000kbps"));

    // No H.264 track at all: the target height is 720.
    const std::vector<DASHTrack> av1Only = {videoTrack("a", "av01.0.08M.08", 1920, 1080),
                                            videoTrack("b", "av01.0.05M.08", 1280, 720)};
    // Both tracks fit 3,000,000, yet b leads because it is the one at 720 lines; the taller a
    // comes after it although it was given first.
    const auto av1 = DASHSynth::masterPlaylist(QStringLiteral("x"), av1Only, {},
                                               {{QStringLiteral("a"), indexWith(3000000, 3000000)},
                                                {QStringLiteral("b"), indexWith(1000000, 1000000)}},
                                               3000000, true);
    EXPECT_EQ(av1.label, QStringLiteral("DASH→HLS 720p av01 1000kbps"));
    EXPECT_TRUE(av1.text.indexOf(QLatin1String("/b.m3u8")) <
                av1.text.indexOf(QLatin1String("/a.m3u8")));
}

TEST(DASHPlaylistGolden, RatesBeyondTheIntegerRangeStopAtItsTop) {
    // 2 GiB in one unit of a timescale of 2^32 - 1, with audio added on top:
    // the bandwidths stay at the largest integer, never wrap to negative.
    const SegmentIndex absurd{0, {{44, 0x7fffffff, 1.0 / 4294967295.0}}};
    // The video rate works out at about 7.4e19 bit/s, some eight times what a signed 64-bit
    // integer holds. The audio rate is then added to a figure already at the limit, so the
    // addition must stop there too.
    const std::map<QString, SegmentIndex> indexes{
        {QStringLiteral("v"), absurd},
        {QStringLiteral("a"), indexWith(128000, 160000)},
    };
    const auto playlist = DASHSynth::masterPlaylist(
        QStringLiteral("x"), {videoTrack("v", "avc1.4d401e", 640, 360)},
        {audioTrack("a", QStringLiteral("en"), std::nullopt, true)}, indexes, 3000000, false);
    EXPECT_TRUE(playlist.text.contains(
        QLatin1String("BANDWIDTH=9223372036854775807,AVERAGE-BANDWIDTH=9223372036854775807,")))
        << playlist.text.toStdString();
    // The label divides the capped rate by 1000 and drops the remainder, so the last three digits,
    // 807, are gone.
    EXPECT_EQ(playlist.label, QStringLiteral("DASH→HLS 360p avc1 9223372036854775kbps"));
}

// The whole text is compared, so the order of the tags and the five decimals of each duration are
// fixed as well.
TEST(DASHPlaylistGolden, MediaPlaylistAddressesEverySegmentByRange) {
    DASHTrack track = videoTrack("137", "avc1.640028", 1920, 1080);
    track.url = QStringLiteral("https://media.example/videoplayback?itag=137&expire=1");
    // The first number is the length of the header, which becomes range 0-999. The bytes from 1000
    // to 1499 belong to no segment and are never addressed.
    const SegmentIndex index{1000, {{1500, 500, 5.005}, {2000, 700, 4.0}}};
    // Ranges include their last byte: 1500 + 500 - 1 = 1999 and 2000 + 700 - 1 = 2699. The longest
    // segment, 5.005 seconds, makes the target duration 6.
    EXPECT_EQ(
        DASHSynth::mediaPlaylist(track, index),
        QStringLiteral(
            "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:6\n#EXT-X-PLAYLIST-TYPE:VOD\n"
            "#EXT-X-INDEPENDENT-SEGMENTS\n"
            "#EXT-X-MAP:URI=\"https://media.example/videoplayback?itag=137&expire=1&range=0-999\"\n"
            "#EXTINF:5.00500,\n"
            "https://media.example/videoplayback?itag=137&expire=1&range=1500-1999\n"
            "#EXTINF:4.00000,\n"
            "https://media.example/videoplayback?itag=137&expire=1&range=2000-2699\n"
            "#EXT-X-ENDLIST\n"));

    // The target duration rounds the longest segment up; 6 without any.
    EXPECT_TRUE(DASHSynth::mediaPlaylist(track, SegmentIndex{10, {{10, 1, 4.0}, {11, 1, 2.0}}})
                    .contains(QLatin1String("#EXT-X-TARGETDURATION:4\n")));
    // Just over 4 seconds already needs 5, while exactly 4.0 above stays at 4.
    EXPECT_TRUE(DASHSynth::mediaPlaylist(track, SegmentIndex{10, {{10, 1, 4.0001}}})
                    .contains(QLatin1String("#EXT-X-TARGETDURATION:5\n")));
    EXPECT_TRUE(DASHSynth::mediaPlaylist(track, SegmentIndex{10, {}})
                    .contains(QLatin1String("#EXT-X-TARGETDURATION:6\n")));
}

TEST(DASHPlaylistGolden, RatesNearTheIntegerLimitAddUpWithoutWrapping) {
    // One 1-second segment of 6e17 bytes: 4.8e18 bit/s, peak and average. A
    // video track and the audio at that rate add up to more than an int64.
    const SegmentIndex enormous{0, {{0, 600'000'000'000'000'000, 1.0}}};
    // Both tracks cost far more than the budget, but only the sum for huge, 4.8e18 + 4.8e18 =
    // 9.6e18, passes the limit of about 9.22e18. The sum for small still fits the integer.
    const std::vector<DASHTrack> tracks = {videoTrack("small", "avc1.4d401e", 854, 480),
                                           videoTrack("huge", "avc1.640028", 1920, 1080)};
    const std::vector<DASHTrack> sound = {
        audioTrack("140", QStringLiteral("en"), std::nullopt, true)};
    const std::map<QString, SegmentIndex> indexes{
        {QStringLiteral("small"), indexWith(1000000, 1000000)},
        {QStringLiteral("huge"), enormous},
        {QStringLiteral("140"), enormous}};
    // Wrapped around, 9.6e18 would be negative, hence below any budget, and the 1080-line track
    // would be chosen.
    const auto playlist =
        DASHSynth::masterPlaylist(QStringLiteral("x"), tracks, sound, indexes, 3000000, false);

    // Nothing fits the budget, so the start is the lightest track, not the
    // one whose wrapped sum looked small.
    EXPECT_TRUE(playlist.label.startsWith(QStringLiteral("DASH→HLS 480p avc1 ")))
        << playlist.label.toStdString();
    // This is the entry for huge: its rates stop at the largest integer, as in the test of absurd
    // rates above.
    EXPECT_TRUE(playlist.text.contains(
        QStringLiteral("BANDWIDTH=9223372036854775807,AVERAGE-BANDWIDTH=9223372036854775807,")))
        << playlist.text.toStdString();
    // Covers the AVERAGE-BANDWIDTH figures too, since that name ends in the same text.
    EXPECT_FALSE(playlist.text.contains(QStringLiteral("BANDWIDTH=-")));
}
