// Choosing the DASH tracks from the engine's formats, and the track record's
// stored form.
#include "FixtureFiles.h"
#include "Platform/Testing/QtPrinters.h"
#include "RecordPrinters.h"
#include "Streams/DASHTrackSelection.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::json;

namespace {

// Makes a format that is accepted as a video track as it stands. The cases below spoil one field
// at a time, so a changed default here can empty the track lists of tests about something else.
YTFormat videoFormat(const char* id, const char* vcodec = "avc1.640028") {
    YTFormat f;
    f.format_id = id;
    f.url = QStringLiteral("https://rr1.media.example/videoplayback?itag=") + id;
    f.vcodec = vcodec;
    f.acodec = "none";
    f.container = "mp4_dash";
    f.ext = "mp4";
    return f;
}

// Language and tbr have no default because they decide which format survives: one is kept per
// language, the one with the highest rate. The note is the source of the track's name and default
// flag.
YTFormat audioFormat(const char* id, std::optional<QString> language, std::optional<double> tbr,
                     std::optional<QString> note = std::nullopt) {
    YTFormat f;
    f.format_id = id;
    f.url = QStringLiteral("https://rr1.media.example/videoplayback?itag=") + id;
    f.vcodec = "none";
    f.acodec = "mp4a.40.2";
    f.container = "m4a_dash";
    f.ext = "m4a";
    f.language = std::move(language);
    f.tbr = tbr;
    f.format_note = std::move(note);
    return f;
}

// Keeps the order returned, so that one comparison checks both which formats were chosen and how
// they were sorted.
std::vector<QString> ids(const std::vector<DASHTrack>& tracks) {
    std::vector<QString> out;
    for (const DASHTrack& t : tracks)
        out.push_back(t.id);
    return out;
}

} // namespace

// The input starts with an audio format and mixes the kinds, so the order of the result is the
// selection's work. Of the two English formats 140 wins over 139, 129.5 against 48.8.
TEST(DASHTrackSelection, VideoTracksComeFirstInEngineOrderThenOneAudioPerLanguage) {
    YTFormat v1 = videoFormat("137");
    v1.width = 1920;
    v1.height = 1080;
    v1.fps = 30;
    v1.tbr = 4412.3;
    v1.available_at = Date::fromUnixSeconds(1704067200);
    const std::vector<YTFormat> formats = {
        audioFormat("140", "en", 129.5, "English original (default), medium"),
        v1,
        videoFormat("136"),
        audioFormat("139", "en", 48.8),
        videoFormat("135", "av01.0.08M.08"),
    };
    const auto tracks = DASHTrackSelection::tracks(formats, false);
    ASSERT_EQ(ids(tracks), (std::vector<QString>{"137", "136", "140"}));
    // The rate is tbr times 1000: 4412.3 becomes 4412300. Comparing the whole record also catches
    // a language or name set on a video track.
    EXPECT_EQ(tracks[0], (DASHTrack{.id = "137",
                                    .url = *v1.url,
                                    .codecs = "avc1.640028",
                                    .bitrate = 4412300,
                                    .width = 1920,
                                    .height = 1080,
                                    .fps = 30,
                                    .language = std::nullopt,
                                    .name = std::nullopt,
                                    .isDefault = false,
                                    .isAudio = false,
                                    .availableAt = Date::fromUnixSeconds(1704067200),
                                    .duration = std::nullopt}));
    EXPECT_EQ(tracks[1].bitrate, 0) << "no tbr";
    // The note "English original (default), medium" gives the name up to the bracket and sets the
    // default flag.
    EXPECT_EQ(tracks[2], (DASHTrack{.id = "140",
                                    .url = *formats[0].url,
                                    .codecs = "mp4a.40.2",
                                    .bitrate = 129500,
                                    .width = std::nullopt,
                                    .height = std::nullopt,
                                    .fps = std::nullopt,
                                    .language = "en",
                                    .name = "English original",
                                    .isDefault = true,
                                    .isAudio = true,
                                    .availableAt = std::nullopt,
                                    .duration = std::nullopt}));

    EXPECT_EQ(ids(DASHTrackSelection::tracks(formats, true)),
              (std::vector<QString>{"137", "136", "135", "140"}));
}

// Each case spoils one field of a format that would pass, and the second argument is true, so the
// refusal can't come from the AV1 rule. The sound format in each call shows that audio isn't
// returned without a picture.
TEST(DASHTrackSelection, FormatsThatNeverBecomeTracks) {
    struct Case {
        const char* name;
        std::function<void(YTFormat&)> change;
    };
    const Case cases[] = {
        {"webm",
         [](YTFormat& f) {
             f.ext = "webm";
         }},
        {"no container",
         [](YTFormat& f) {
             f.container.reset();
         }},
        {"not a DASH container",
         [](YTFormat& f) {
             f.container = "mp4";
         }},
        {"container only starting with _dash",
         [](YTFormat& f) {
             // The ending decides: mp4_dash passes, while mp4_dash_x has the same letters further
             // in and does not.
             f.container = "mp4_dash_x";
         }},
        {"no url",
         [](YTFormat& f) {
             f.url.reset();
         }},
        {"vp9",
         [](YTFormat& f) {
             // VP9 is refused even with the argument that lets AV1 in.
             f.vcodec = "vp09.00.40.08";
         }},
        {"muxed",
         [](YTFormat& f) {
             f.acodec = "mp4a.40.2";
         }},
        {"no video codec",
         [](YTFormat& f) {
             f.vcodec.reset();
         }},
        {"video codec none",
         [](YTFormat& f) {
             f.vcodec = "none";
         }},
        {"upper-case codec",
         [](YTFormat& f) {
             f.vcodec = "AVC1.640028";
         }},
    };
    for (const Case& c : cases) {
        YTFormat f = videoFormat("137");
        c.change(f);
        EXPECT_TRUE(DASHTrackSelection::tracks({f, audioFormat("140", "en", 128)}, true).empty())
            << c.name;
    }
    // An absent acodec counts as no audio, an absent ext as not WebM.
    YTFormat bare = videoFormat("137");
    bare.acodec.reset();
    bare.ext.reset();
    EXPECT_EQ(DASHTrackSelection::tracks({bare}, false).size(), 1u);
    EXPECT_TRUE(DASHTrackSelection::tracks({videoFormat("135", "av01.0.08M.08")}, false).empty());
    EXPECT_EQ(DASHTrackSelection::tracks({videoFormat("135", "av01.0.08M.08")}, true).size(), 1u);
}

// The muxed format carries both codecs and so is no video track. With no other picture the usable
// audio 140 is dropped as well, and an empty input gives an empty list.
TEST(DASHTrackSelection, NoVideoMeansNoTracksWhateverAudioExists) {
    YTFormat muxed = videoFormat("18");
    muxed.acodec = "mp4a.40.2";
    EXPECT_TRUE(DASHTrackSelection::tracks({audioFormat("140", "en", 128), muxed}, true).empty());
    EXPECT_TRUE(DASHTrackSelection::tracks({}, true).empty());
}

// Each English format to be refused has a higher tbr than the 128 of format 140. If one of the
// rules failed, that format would win the language and take the place of 140.
TEST(DASHTrackSelection, AudioCandidates) {
    YTFormat drc = audioFormat("140-drc", "en", 200);
    YTFormat opus = audioFormat("251", "en", 300);
    opus.acodec = "opus";
    YTFormat withVideo = audioFormat("x", "en", 400);
    withVideo.vcodec = "avc1.4d401f"; // muxed, so neither video nor audio track
    YTFormat noCodec = audioFormat("y", "en", 500);
    noCodec.acodec.reset();
    YTFormat webm = audioFormat("z", "en", 600);
    webm.ext = "webm";
    // A language of its own keeps this one out of the contest for English: it has to show up in
    // the result to prove that an absent vcodec counts as no picture.
    YTFormat noVcodec = audioFormat("w", "fr", 90);
    noVcodec.vcodec.reset();
    const auto tracks =
        DASHTrackSelection::tracks({videoFormat("137"), drc, opus, withVideo, noCodec, webm,
                                    noVcodec, audioFormat("140", "en", 128)},
                                   true);
    EXPECT_EQ(ids(tracks), (std::vector<QString>{"137", "140", "w"}));
}

TEST(DASHTrackSelection, HighestRatePerLanguageFirstAmongEquals) {
    // Puts a video format in front, since without one the result would be empty, and takes its
    // track off again, so that the checks count audio tracks from 0.
    auto pick = [](std::vector<YTFormat> audioFormats) {
        audioFormats.insert(audioFormats.begin(), videoFormat("137"));
        auto tracks = DASHTrackSelection::tracks(audioFormats, false);
        tracks.erase(tracks.begin());
        return tracks;
    };
    auto t = pick({audioFormat("a", "en", 128), audioFormat("b", "en", 130)});
    ASSERT_EQ(ids(t), (std::vector<QString>{"b"}));
    EXPECT_EQ(t[0].bitrate, 130000);
    EXPECT_EQ(ids(pick({audioFormat("a", "en", 128), audioFormat("b", "en", 128)})),
              (std::vector<QString>{"a"}));
    EXPECT_EQ(ids(pick({audioFormat("a", "en", 130), audioFormat("b", "en", 128)})),
              (std::vector<QString>{"a"}));
    // A missing rate counts as 0, so this is a tie too and the first stays.
    EXPECT_EQ(ids(pick({audioFormat("a", "en", std::nullopt), audioFormat("b", "en", 0)})),
              (std::vector<QString>{"a"}));

    // No language and "und" share one entry; the survivor keeps its own value.
    t = pick({audioFormat("a", std::nullopt, 64), audioFormat("b", "und", 96)});
    ASSERT_EQ(ids(t), (std::vector<QString>{"b"}));
    EXPECT_EQ(t[0].language, QString("und"));
    // The same pair the other way round: the winner has no language, and the loser's "und" is not
    // copied into it.
    t = pick({audioFormat("a", "und", 64), audioFormat("b", std::nullopt, 96)});
    ASSERT_EQ(ids(t), (std::vector<QString>{"b"}));
    EXPECT_FALSE(t[0].language.has_value());
}

// The name is the note's text before the first comma, without " (default)". If nothing is left the
// language code stands in, and with neither there is no name. The flag is found separately:
// "Deutsch, medium, default" sets it from the last part.
TEST(DASHTrackSelection, NamesAndDefaultFlags) {
    struct Case {
        std::optional<QString> note;
        std::optional<QString> language;
        std::optional<QString> name;
        bool isDefault;
    };
    const Case cases[] = {
        {"English (default), medium", "en", "English", true},
        {"Deutsch, medium, default", "de", "Deutsch", true},
        {"Français, medium", "fr", "Français", false},
        {"medium", "en", "medium", false},
        {"", "es", "es", false},
        {std::nullopt, "es", "es", false},
        {std::nullopt, std::nullopt, std::nullopt, false},
        {" (default)", "it", "it", true},
        {"Default audio, low", "pt", "Default audio", false}, // case-sensitive
    };
    for (const Case& c : cases) {
        const auto tracks = DASHTrackSelection::tracks(
            {videoFormat("137"), audioFormat("140", c.language, 128, c.note)}, false);
        ASSERT_EQ(tracks.size(), 2u);
        EXPECT_EQ(tracks[1].name, c.name) << c.note.value_or("(none)").toStdString();
        EXPECT_EQ(tracks[1].isDefault, c.isDefault) << c.note.value_or("(none)").toStdString();
    }
}

// The rates are equal, so only the sort is at work. The default track zh leads although its code
// would come last. The track with no language sorts ahead of de; taken as the word "und" it would
// stand behind fr.
TEST(DASHTrackSelection, AudioOrderDefaultFirstThenLanguage) {
    const auto tracks = DASHTrackSelection::tracks(
        {videoFormat("137"), audioFormat("fr", "fr", 128),
         audioFormat("zh", "zh", 128, "Chinese (default)"), audioFormat("de", "de", 128),
         audioFormat("und", std::nullopt, 128), audioFormat("en", "en", 128)},
        false);
    EXPECT_EQ(ids(tracks), (std::vector<QString>{"137", "zh", "und", "de", "en", "fr"}));
}

// The rate times 1000 is cut, not rounded: 4412.3459 gives 4412345.9 and then 4412345. NaN,
// infinity and values beyond 64 bits have to be caught before the conversion, which C++ leaves
// undefined for them.
TEST(DASHTrackSelection, BitRatesAreTruncatedTowardZero) {
    const std::pair<std::optional<double>, std::int64_t> cases[] = {
        {0.5, 500},
        {0.0017, 1},
        {4412.3459, 4412345},
        {std::nullopt, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 0},
        {1e300, 0}, // does not fit: unknown rather than a wrapped value
    };
    for (const auto& [tbr, bits] : cases) {
        YTFormat f = videoFormat("137");
        f.tbr = tbr;
        EXPECT_EQ(DASHTrackSelection::tracks({f}, false).at(0).bitrate, bits) << tbr.value_or(-1);
    }
}

TEST(DASHTrackJson, StoredForm) {
    const Value stored = orvane::testing::fixture("dash-track.json");
    const DASHTrack t = decode<DASHTrack>(stored);
    EXPECT_EQ(t.fps, 29.97);
    // The same moment is 1704067200 in Unix time, as 978307200 seconds lie between the two
    // starting points.
    EXPECT_EQ(t.availableAt->secondsSinceReferenceDate(), 725760000)
        << "library files count from 2001";
    EXPECT_EQ(encode(t), stored);

    // An empty optional field has no key in the file. Encoding the bare record must give the same
    // object back, so writing null instead would fail.
    Value minimal = stored;
    for (const char* key : {"width", "height", "fps", "language", "name", "availableAt"})
        minimal.erase(key);
    const DASHTrack bare = decode<DASHTrack>(minimal);
    EXPECT_FALSE(bare.fps || bare.availableAt || bare.width);
    EXPECT_EQ(encode(bare), minimal);

    // These keys have no fallback: a record without one of them is refused as a whole.
    for (const char* key : {"id", "url", "codecs", "bitrate", "isDefault", "isAudio"}) {
        Value broken = stored;
        broken.erase(key);
        EXPECT_THROW(decode<DASHTrack>(broken), DecodeError) << key;
    }
}

// Goes through the text and not just the value tree, because writing a number as digits is where a
// fraction could be lost: 29.97 frames and a quarter of a second must come back equal.
TEST(DASHTrackJson, SelectedTracksSurviveTheLibraryFile) {
    YTFormat v = videoFormat("137");
    v.fps = 29.97;
    v.tbr = 4412.3;
    v.available_at = Date::fromUnixSeconds(1704067200.25);
    const auto tracks = DASHTrackSelection::tracks(
        {v, audioFormat("140", "en", 129.5, "English (default)")}, false);
    const std::string text = serialize(encode(tracks));
    EXPECT_EQ(decode<std::vector<DASHTrack>>(std::string_view(text)), tracks) << text;
}
