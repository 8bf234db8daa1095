// The download's stream choice: DASH tracks, HLS variants and renditions
// (through the shared playlist reading), byte counts for a time limit, track
// ids as file names, and the remote inputs of a direct stream against the
// fixture server.
#include "Downloads/StreamChoice.h"
#include "FixtureServer.h"
#include "Platform/Testing/QtPrinters.h"
#include "Resolver/ResolverError.h"
#include "TaskOutcome.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace orvane {
namespace {

using Quality = StreamChoice::Quality;

// Each video varies only in id, codecs, height and bitrate, so a case shows which of these
// decided. Unless a case passes its own bitrate, its tracks share 1,000,000 and bitrate cannot
// settle anything. std::nullopt as the height means that none is known.
DASHTrack video(const char* id, const char* codecs, std::optional<std::int64_t> height,
                std::int64_t bitrate = 1'000'000) {
    DASHTrack track;
    track.id = id;
    track.url = QStringLiteral("https://media.example/") + id + "?x=1";
    track.codecs = codecs;
    track.height = height;
    track.bitrate = bitrate;
    return track;
}

// The codec is the same for every audio track, so a case can turn only on language, name, default
// flag or position in the list. The name counts as well as the language, because a case marks the
// original sound through it.
DASHTrack audio(const char* id, std::optional<QString> language, std::optional<QString> name = {},
                bool isDefault = false) {
    DASHTrack track;
    track.id = id;
    track.url = QStringLiteral("https://media.example/") + id + "?x=1";
    track.codecs = "mp4a.40.2";
    track.isAudio = true;
    track.language = std::move(language);
    track.name = std::move(name);
    track.isDefault = isDefault;
    return track;
}

// One row of the table: the tracks offered, the request, and the ids expected back. Ids are all
// that is compared, so they must differ within a row.
struct DASHCase {
    const char* what;
    std::vector<DASHTrack> tracks;
    Quality quality;
    std::optional<QString> language;
    // There is no way to write "no video" here, because chooseDASH throws in that case, which has
    // its own test.
    const char* video;
    const char* audio; // "" for none
};

TEST(DownloadStreamChoice, ChoosesTheDASHVideoAndAudioTrack) {
    // H.264 is the lowest of the three at 1080, so the two qualities must disagree: compatible
    // picks it in spite of its height, best goes by height and takes 2160.
    const std::vector<DASHTrack> mixed{video("h264-1080", "avc1.640028", 1080),
                                       video("vp9-2160", "vp09.00.51.08", 2160),
                                       video("av1-1440", "av01.0.12M.08", 1440)};
    // For compatible the codec ranks before the height: H.264 at 720 beats VP9 at 2160. Without
    // H.264 the tallest wins, AV1 at 1440 over VP9 at 1080, but plain HEVC at 1080 beats Dolby
    // Vision at 2160. Dolby Vision does not give way to VP9 at 1080. Equal heights fall to the
    // bitrate, 3,000,000 over 2,500,000, and a full tie to the earlier track. For sound the order
    // is original, wanted language, default, first; "DE" finds "de-DE" ahead of the default
    // "en-US".
    const std::vector<DASHCase> cases{
        {"compatible takes H.264", mixed, Quality::compatible, {}, "h264-1080", ""},
        {"best takes the tallest", mixed, Quality::best, {}, "vp9-2160", ""},
        {"compatible without H.264 takes the tallest",
         {video("vp9", "vp09.00.40.08", 1080), video("av1", "av01.0.08M.08", 1440)},
         Quality::compatible,
         {},
         "av1",
         ""},
        {"H.264 named after the sound",
         {video("vp9-2160", "mp4a.40.2,vp09.00.51.08", 2160),
          video("h264-720", "mp4a.40.2,avc1.64001f", 720)},
         Quality::compatible,
         {},
         "h264-720",
         ""},
        {"avc3 is H.264 too",
         {video("vp9-2160", "vp09.00.51.08", 2160), video("avc3-1080", "avc3.640028", 1080)},
         Quality::compatible,
         {},
         "avc3-1080",
         ""},
        {"compatible without H.264 prefers plain HEVC to Dolby Vision",
         {video("dv-2160", "dvh1.05.06", 2160), video("dve-1440", "dvhe.05.06", 1440),
          video("hevc-1080", "hvc1.2.4.L123.B0", 1080)},
         Quality::compatible,
         {},
         "hevc-1080",
         ""},
        {"Dolby Vision when it is the only choice",
         {video("dv-2160", "dvh1.05.06", 2160), video("vp9-1080", "vp09.00.40.08", 1080)},
         Quality::compatible,
         {},
         "dv-2160",
         ""},
        {"best takes Dolby Vision too",
         {video("dv-2160", "dvh1.05.06", 2160), video("hevc-1080", "hev1.2.4.L123.B0", 1080)},
         Quality::best,
         {},
         "dv-2160",
         ""},
        {"equal heights: the higher bitrate",
         {video("slow", "avc1.4d401f", 720, 2'500'000),
          video("fast", "avc1.4d401f", 720, 3'000'000)},
         Quality::compatible,
         {},
         "fast",
         ""},
        {"no height loses to any height",
         {video("none", "avc1.4d401f", std::nullopt, 9'000'000), video("low", "avc1.4d400d", 144)},
         Quality::best,
         {},
         "low",
         ""},
        {"a full tie: the earlier",
         {video("first", "avc1", 720), video("second", "avc1", 720)},
         Quality::best,
         {},
         "first",
         ""},
        {"original beats the language",
         {video("v", "avc1", 720), audio("en", "en", "English"),
          audio("orig", "en", "English (original)"), audio("de", "de", "Deutsch")},
         Quality::compatible,
         "de",
         "v",
         "orig"},
        {"the language as a prefix, any case",
         {video("v", "avc1", 720), audio("en", "en-US", "English", true),
          audio("de", "de-DE", "Deutsch")},
         Quality::compatible,
         "DE",
         "v",
         "de"},
        {"else the default",
         {video("v", "avc1", 720), audio("fr", "fr"), audio("en", "en", {}, true)},
         Quality::compatible,
         "ja",
         "v",
         "en"},
        {"else the first",
         {video("v", "avc1", 720), audio("fr", "fr"), audio("it", "it")},
         Quality::compatible,
         {},
         "v",
         "fr"},
    };
    for (const DASHCase& c : cases) {
        // The checks below do not say which row they belong to; the trace adds the row's text to a
        // failure message.
        SCOPED_TRACE(c.what);
        const StreamChoice::DASHChoice choice =
            StreamChoice::chooseDASH(c.tracks, c.quality, c.language);
        EXPECT_EQ(choice.video.id, c.video);
        // A missing audio track becomes a null QString, which Qt compares equal to the empty text
        // a row uses for none.
        EXPECT_EQ(choice.audio ? choice.audio->id : QString(), c.audio);
    }
}

// Audio tracks alone are refused just as an empty list is: chooseDASH throws instead of returning
// a choice without a video.
TEST(DownloadStreamChoice, DASHWithoutAVideoTrackHasNoPlayableStream) {
    EXPECT_THROW(StreamChoice::chooseDASH({audio("en", "en")}, Quality::best, std::nullopt),
                 ResolverError);
    // EXPECT_THROW checks only the type of the error, so the kind is read from one caught by hand.
    try {
        StreamChoice::chooseDASH({}, Quality::compatible, std::nullopt);
        FAIL() << "no error";
    } catch (const ResolverError& error) {
        EXPECT_EQ(error.kind(), ResolverError::Kind::noPlayableStream);
    }
}

// Relative addresses in the playlists resolve against this one: v.m3u8 takes the place of
// master.m3u8 under /path/, and the query sig=1 is not carried over.
const QUrl base("https://hls.example/path/master.m3u8?sig=1");

// One row: the playlist and the request, then the addresses and labels expected. Both are needed
// because they vary independently: a rendition can give its name to the label and yet have no
// address of its own.
struct HLSCase {
    const char* what;
    QString playlist;
    Quality quality;
    std::optional<QString> language;
    // The full address after resolving, compared as text, so a wrong folder or a leftover query
    // fails the row.
    QString video;
    // Also empty when the chosen rendition has no URI because its sound is in the variant;
    // audioLabel then tells which one it was.
    QString audio; // "" for none
    // Height, video codec up to its first dot, and BANDWIDTH in thousands: 960x540 with
    // avc1.4d401e and 1027451 gives "540p avc1 1027kbps". Without RESOLUTION the height reads 0p,
    // and a BANDWIDTH of 1 reads 0kbps. The video codec is shown even where CODECS lists the sound
    // first.
    QString videoLabel;
    // The NAME of the chosen rendition. It is "muxed" when no rendition is chosen, and also when
    // the chosen one has no NAME, even if it has an address.
    QString audioLabel;
};

TEST(DownloadStreamChoice, ChoosesTheHLSVariantAndRendition) {
    // Two variants are H.264, so the limit of 1080 lines shows: compatible passes over the 1440
    // one although it is taller. The 2160 variant has an absolute address on another host, which
    // the base must leave unchanged.
    const QString ladder = "#EXTM3U\n"
                           "#EXT-X-STREAM-INF:BANDWIDTH=4500000,RESOLUTION=1920x1080,"
                           "CODECS=\"avc1.640028,mp4a.40.2\"\nv1080.m3u8\n"
                           "#EXT-X-STREAM-INF:BANDWIDTH=7000000,RESOLUTION=2560x1440,"
                           "CODECS=\"avc1.640032,mp4a.40.2\"\nv1440.m3u8\n"
                           "#EXT-X-STREAM-INF:BANDWIDTH=12000000,RESOLUTION=3840x2160,"
                           "CODECS=\"vp09.00.51.08,mp4a.40.2\"\nhttps://cdn.example/v2160.m3u8\n";
    // The first rendition is in group a1, which the variant does not name, so ignoring the groups
    // would pick a1.m3u8. Within a2 the default comes second, so taking the first entry there
    // would give de.m3u8 where en.m3u8 is expected.
    const QString groups =
        "#EXTM3U\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a1\",NAME=\"Low\",LANGUAGE=\"en\",URI=\"a1.m3u8\"\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a2\",NAME=\"Deutsch\",LANGUAGE=\"de\",URI=\"de.m3u8\"\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a2\",NAME=\"English\",LANGUAGE=\"en\",DEFAULT=YES,"
        "URI=\"en.m3u8\"\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=900000,RESOLUTION=640x360,CODECS=\"avc1.4d401e\","
        "AUDIO=\"a2\"\nv360.m3u8\n";
    // A rendition must not be passed over for its lack of a URI. With "en" wanted, both renditions
    // match as a prefix of "eng", and the default one is expected although only the other has an
    // address. CODECS has the sound first and a blank after the comma, and the video codec must
    // still be found.
    const QString bipbop =
        "#EXTM3U\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"bipbop_audio\",LANGUAGE=\"eng\","
        "NAME=\"BipBop Audio 1\",AUTOSELECT=YES,DEFAULT=YES\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"bipbop_audio\",LANGUAGE=\"eng\","
        "NAME=\"BipBop Audio 2\",AUTOSELECT=NO,DEFAULT=NO,"
        "URI=\"alternate_audio_aac_sinewave/prog_index.m3u8\"\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=263851,CODECS=\"mp4a.40.2, avc1.4d400d\",RESOLUTION=416x234,"
        "AUDIO=\"bipbop_audio\"\ngear1/prog_index.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=1027451,CODECS=\"mp4a.40.2, avc1.4d401e\",RESOLUTION=960x540,"
        "AUDIO=\"bipbop_audio\"\ngear3/prog_index.m3u8\n";
    // English has no URI, so its sound is the variant's own. Wanting "en" must give the label
    // English and no audio address, while wanting "de" gives de.m3u8.
    const QString inVariantEnglish =
        "#EXTM3U\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"English\",LANGUAGE=\"en\",DEFAULT=YES\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"Deutsch\",LANGUAGE=\"de\",URI=\"de.m3u8\"\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=900000,RESOLUTION=640x360,CODECS=\"avc1.4d401e,mp4a.40.2\","
        "AUDIO=\"a\"\nv.m3u8\n";
    // At 1080 lines the bandwidth falls from PQ to HLG to SDR, so bitrate and range pull in
    // opposite directions: best takes PQ at 8000 kbps, compatible takes SDR at 4500. The 720
    // variant names no range and must not win for that, because the height still comes first.
    const QString hdrLadder =
        "#EXTM3U\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=8000000,RESOLUTION=1920x1080,CODECS=\"avc1.640028\","
        "VIDEO-RANGE=PQ\npq.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=7000000,RESOLUTION=1920x1080,CODECS=\"avc1.640028\","
        "VIDEO-RANGE=HLG\nhlg.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=4500000,RESOLUTION=1920x1080,CODECS=\"avc1.640028\","
        "VIDEO-RANGE=SDR\nsdr.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=2500000,RESOLUTION=1280x720,CODECS=\"avc1.4d401f\"\n"
        "v720.m3u8\n";
    // Has to stay the folder of base, or the relative addresses expected below no longer match.
    const QString path = "https://hls.example/path/";
    // Several rows catch an attribute read carelessly. AVERAGE-BANDWIDTH=9000000 taken for
    // BANDWIDTH would pick x, whose real 1000000 loses to y's 2000000; ASSOC-LANGUAGE taken for
    // LANGUAGE would pick Dub for "de". The comma in "English, US" is inside quotes and must not
    // end the value. BANDWIDTH=2560000.4 read as 0 would lose to 64000. In the row with file
    // addresses the taller variant is dropped, so 2 lines win over 4. An original rendition beats
    // both the wanted language and DEFAULT=YES.
    const std::vector<HLSCase> cases{
        {"compatible: H.264 up to 1080 lines",
         ladder,
         Quality::compatible,
         {},
         path + "v1080.m3u8",
         "",
         "1080p avc1 4500kbps",
         "muxed"},
        {"best: the tallest",
         ladder,
         Quality::best,
         {},
         "https://cdn.example/v2160.m3u8",
         "",
         "2160p vp09 12000kbps",
         "muxed"},
        {"the chosen variant's group only, default there",
         groups,
         Quality::compatible,
         {},
         path + "v360.m3u8",
         path + "en.m3u8",
         "360p avc1 900kbps",
         "English"},
        {"the language within the group", groups, Quality::compatible, "de", path + "v360.m3u8",
         path + "de.m3u8", "360p avc1 900kbps", "Deutsch"},
        {"CRLF lines",
         "#EXTM3U\r\n#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360,CODECS=\"avc1.4d401e\""
         "\r\nlow/index.m3u8\r\n",
         Quality::compatible,
         {},
         path + "low/index.m3u8",
         "",
         "360p avc1 800kbps",
         "muxed"},
        {"names are not matched inside other names",
         "#EXTM3U\n"
         "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"Dub\",ASSOC-LANGUAGE=\"de\","
         "LANGUAGE=\"fr\",URI=\"dub.m3u8\"\n"
         "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"Main\",LANGUAGE=\"de\",URI=\"main.m3u8\"\n"
         "#EXT-X-STREAM-INF:AVERAGE-BANDWIDTH=9000000,BANDWIDTH=1000000,RESOLUTION=640x360,"
         "CODECS=\"avc1.4d401e\",AUDIO=\"a\"\nx.m3u8\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=2000000,RESOLUTION=640x360,CODECS=\"avc1.4d401e\","
         "AUDIO=\"a\"\ny.m3u8\n",
         Quality::compatible, "de", path + "y.m3u8", path + "main.m3u8", "360p avc1 2000kbps",
         "Main"},
        {"an original rendition first",
         "#EXTM3U\n"
         "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"Deutsch\",LANGUAGE=\"de\",DEFAULT=YES,"
         "URI=\"de.m3u8\"\n"
         "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"English original\",LANGUAGE=\"en\","
         "URI=\"en.m3u8\"\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=1x10,CODECS=\"avc1\",AUDIO=\"a\"\nv.m3u8\n",
         Quality::compatible, "de", path + "v.m3u8", path + "en.m3u8", "10p avc1 0kbps",
         "English original"},
        {"renditions that are no web addresses are not considered",
         "#EXTM3U\n"
         "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"Local\",URI=\"file:///etc/passwd\"\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=1000,RESOLUTION=2x4,CODECS=\"avc1\",AUDIO=\"a\"\n"
         "file:///etc/hosts\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=1000,RESOLUTION=2x2,CODECS=\"avc1\",AUDIO=\"a\"\nv.m3u8\n",
         Quality::best,
         {},
         path + "v.m3u8",
         "",
         "2p avc1 1kbps",
         "muxed"},
        {"CODECS in any order",
         "#EXTM3U\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=20000000,RESOLUTION=3840x2160,"
         "CODECS=\"mp4a.40.2,vp09.00.51.08\"\nvp9.m3u8\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=1280000,RESOLUTION=1280x720,"
         "CODECS=\"mp4a.40.2,avc1.64001f\"\nh264.m3u8\n",
         Quality::compatible,
         {},
         path + "h264.m3u8",
         "",
         "720p avc1 1280kbps",
         "muxed"},
        {"attributes after a comma and a blank",
         "#EXTM3U\n"
         "#EXT-X-MEDIA:TYPE=AUDIO, GROUP-ID=\"aud\", NAME=\"English, US\", LANGUAGE=\"en\", "
         "URI=\"en.m3u8\"\n"
         "#EXT-X-STREAM-INF:PROGRAM-ID=1, BANDWIDTH=640000, RESOLUTION=640x360, "
         "CODECS=\"avc1.4d401e\", AUDIO=\"aud\"\nlow.m3u8\n"
         "#EXT-X-STREAM-INF:PROGRAM-ID=1, BANDWIDTH=1280000, RESOLUTION=1280x720, "
         "CODECS=\"avc1.4d401f\", AUDIO=\"aud\"\nhigh.m3u8\n",
         Quality::compatible,
         {},
         path + "high.m3u8",
         path + "en.m3u8",
         "720p avc1 1280kbps",
         "English, US"},
        {"plain HEVC before Dolby Vision",
         "#EXTM3U\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=20000000,RESOLUTION=3840x2160,CODECS=\"dvh1.05.06,ec-3\"\n"
         "dv.m3u8\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=8000000,RESOLUTION=1920x1080,CODECS=\"hvc1.2.4.L123.B0\"\n"
         "hevc.m3u8\n",
         Quality::compatible,
         {},
         path + "hevc.m3u8",
         "",
         "1080p hvc1 8000kbps",
         "muxed"},
        {"a rendition without a name",
         "#EXTM3U\n"
         "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"a.m3u8\"\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=1000,CODECS=\"avc1\",AUDIO=\"a\"\nv.m3u8\n",
         Quality::compatible,
         {},
         path + "v.m3u8",
         path + "a.m3u8",
         "0p avc1 1kbps",
         "muxed"},
        // The shape of Apple's bipbop master: the default rendition has no
        // URI, its sound is in the variants.
        {"a default rendition without URI is the variant's own sound",
         bipbop,
         Quality::compatible,
         {},
         path + "gear3/prog_index.m3u8",
         "",
         "540p avc1 1027kbps",
         "BipBop Audio 1"},
        {"and is found by its language like any other", bipbop, Quality::best, "en",
         path + "gear3/prog_index.m3u8", "", "540p avc1 1027kbps", "BipBop Audio 1"},
        {"the wanted language in the variant", inVariantEnglish, Quality::compatible, "en",
         path + "v.m3u8", "", "360p avc1 900kbps", "English"},
        {"the wanted language in a rendition of its own", inVariantEnglish, Quality::compatible,
         "de", path + "v.m3u8", path + "de.m3u8", "360p avc1 900kbps", "Deutsch"},
        {"a variant without an audio group takes no rendition",
         "#EXTM3U\n"
         "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"c\",NAME=\"Commentary\",DEFAULT=YES,"
         "URI=\"commentary.m3u8\"\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=900000,RESOLUTION=640x360,CODECS=\"avc1.4d401e,mp4a.40.2\"\n"
         "v.m3u8\n",
         Quality::compatible,
         {},
         path + "v.m3u8",
         "",
         "360p avc1 900kbps",
         "muxed"},
        {"a fractional BANDWIDTH counts its whole bits per second",
         "#EXTM3U\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=2560000.4,CODECS=\"avc1.42e00a,mp4a.40.2\"\nfull.m3u8\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=64000,CODECS=\"avc1.42e00a,mp4a.40.2\"\naudio.m3u8\n",
         Quality::best,
         {},
         path + "full.m3u8",
         "",
         "0p avc1 2560kbps",
         "muxed"},
        {"avc3 is H.264",
         "#EXTM3U\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=4500000,RESOLUTION=1920x1080,CODECS=\"avc3.640028\"\n"
         "avc3.m3u8\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=9000000,RESOLUTION=3840x2160,CODECS=\"hvc1.2.4.L150\"\n"
         "hevc.m3u8\n",
         Quality::compatible,
         {},
         path + "avc3.m3u8",
         "",
         "1080p avc3 4500kbps",
         "muxed"},
        {"compatible: standard range before PQ and HLG at the same height",
         hdrLadder,
         Quality::compatible,
         {},
         path + "sdr.m3u8",
         "",
         "1080p avc1 4500kbps",
         "muxed"},
        {"best: the richest, whatever its range",
         hdrLadder,
         Quality::best,
         {},
         path + "pq.m3u8",
         "",
         "1080p avc1 8000kbps",
         "muxed"},
    };
    for (const HLSCase& c : cases) {
        SCOPED_TRACE(c.what);
        const StreamChoice::Pick pick =
            StreamChoice::choose(c.playlist, base, c.quality, c.language);
        EXPECT_EQ(pick.video.toString(), c.video);
        EXPECT_EQ(pick.audio ? pick.audio->toString() : QString(), c.audio);
        EXPECT_EQ(pick.videoLabel, c.videoLabel);
        // When the sound is in the variant, the audio address is empty whichever rendition was
        // chosen, so this label is the only proof of the choice.
        EXPECT_EQ(pick.audioLabel, c.audioLabel);
    }
}

TEST(DownloadStreamChoice, AnHLSPlaylistWithoutUsableVariantsHasNoPlayableStream) {
    // In turn: a variant tag at the very end with no address after it, a media playlist whose only
    // address follows EXTINF and not a variant tag, and a variant whose ftp address does not
    // count.
    for (const QString& playlist :
         {QStringLiteral("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1"),
          QStringLiteral("#EXTM3U\n#EXTINF:4,\nseg.ts\n"),
          QStringLiteral("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nftp://host/v.m3u8\n")}) {
        SCOPED_TRACE(playlist.toStdString());
        try {
            StreamChoice::choose(playlist, base, Quality::best, std::nullopt);
            // ADD_FAILURE does not leave the test, so the playlists after this one are still
            // tried.
            ADD_FAILURE() << "no error";
        } catch (const ResolverError& error) {
            EXPECT_EQ(error.kind(), ResolverError::Kind::noPlayableStream);
        }
    }
}

// The result is a position counted from the start of the file: the end of the last segment needed
// to reach the limit plus two seconds. Segments count whole, never in part.
TEST(DownloadStreamChoice, BytesCoverTheLimitAndTwoSecondsMore) {
    SegmentIndex index;
    // The init data ends at 700 but the first segment starts at 800. The gap shows that the bytes
    // between them are counted too: one segment ends at 1800, not at 700 + 1000 = 1700.
    index.initEnd = 700;
    for (int i = 0; i < 6; ++i)
        index.segments.push_back({800 + i * 1000, 1000, 5.0});
    const auto end = [](int segments) {
        return 800 + segments * 1000;
    };
    EXPECT_EQ(StreamChoice::bytes(index, std::nullopt), end(6));
    // 12 + 2 = 14 seconds end inside the third segment of five seconds, so the result is 800 +
    // 3000 = 3800.
    EXPECT_EQ(StreamChoice::bytes(index, 12.0), end(3));
    // 13 + 2 = 15 seconds is exactly the end of the third segment, and the fourth must not be
    // added.
    EXPECT_EQ(StreamChoice::bytes(index, 13.0), end(3));
    // 14 + 2 = 16 seconds reach one second into the fourth segment, which gives 4800.
    EXPECT_EQ(StreamChoice::bytes(index, 14.0), end(4));
    // A limit beyond the 30 seconds of the index stops at its last segment, 6800.
    EXPECT_EQ(StreamChoice::bytes(index, 1000.0), end(6));
    // Without segments the end of the init data is the answer, with a limit or without.
    EXPECT_EQ(StreamChoice::bytes(SegmentIndex{700, {}}, 10.0), 700);
    EXPECT_EQ(StreamChoice::bytes(SegmentIndex{700, {}}, std::nullopt), 700);
}

TEST(DownloadStreamChoice, TrackIDsNameFilesOnlyWhenPlain) {
    // Dash, dot, underscore and tilde are accepted beside letters and digits.
    for (const char* id : {"137", "251-drc", "a.b_c~d"})
        EXPECT_TRUE(StreamChoice::isFileName(id)) << id;
    // The last one guards a pattern's end: in Qt's regular expressions a plain $ also matches
    // before a final line break, so "x\n" could slip through. fromUtf8 is needed for the letter
    // outside ASCII.
    for (const char* id : {"", "../x", "a/b", "a b", "tr\u00e4ck", "x\n"})
        EXPECT_FALSE(StreamChoice::isFileName(QString::fromUtf8(id))) << id;
}

// Runs directInputs to its end against a local server. GoogleTest builds the fixture anew for each
// test, so routes added by one test do not reach the next.
class DirectInputs : public ::testing::Test {
protected:
    // Quality and language are fixed to compatible and "de"; the tests below rely on that when
    // they expect the German rendition. An error of the task is thrown again here, so a test can
    // catch it as if the call were a plain one.
    std::vector<trelix::Input> inputs(StreamRef stream,
                                      std::optional<trelix::TimeRange> range = std::nullopt) {
        auto outcome = testing::finish(
            StreamChoice::directInputs(std::move(stream), Quality::compatible, "de", range));
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        return *outcome.value;
    }
    // A direct stream at a path of the fixture server. Both headers are set on each stream, so a
    // test can follow them into the inputs and into the requests the server saw.
    StreamRef stream(const std::string& path, bool isHLS) {
        StreamRef ref;
        ref.url = QString::fromStdString(server.url(path));
        ref.isHLS = isHLS;
        ref.direct = true;
        ref.headers = std::map<QString, QString>{{"Referer", "https://site.example/"},
                                                 {"User-Agent", "Orvane-Test"}};
        return ref;
    }

    // The order of these members matters. QCoreApplication keeps a reference to argc, which must
    // therefore outlive it, and the server is built after the application and destroyed before it.
    int argc = 0;
    QCoreApplication app{argc, nullptr};
    fixtures::FixtureServer server;
};

TEST_F(DirectInputs, AFileIsOneRemoteInputWithTheStreamsHeaders) {
    const auto range = trelix::TimeRange::first(30);
    const std::vector<trelix::Input> got = inputs(stream("/v.mp4?sig=1", false), range);
    // ASSERT and not EXPECT, because got[0] below would be out of bounds on an empty result.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].url(), server.url("/v.mp4?sig=1"));
    EXPECT_FALSE(got[0].source.isFile());
    EXPECT_EQ(got[0].timeRange, range);
    EXPECT_TRUE(got[0].additionalOptions.empty()) << "headers never go into options";
    EXPECT_EQ(got[0].headers,
              (std::map<std::string, std::string>{{"Referer", "https://site.example/"},
                                                  {"User-Agent", "Orvane-Test"}}));
    // The address is handed on without being contacted; only a stream marked as HLS is read here.
    EXPECT_TRUE(server.requests().empty()) << "a file is not fetched here";
}

TEST_F(DirectInputs, AnHLSMasterIsFetchedWithTheHeadersAndChosenFrom) {
    // No address in this body is absolute, so both must resolve against /hls/. The English
    // rendition is the default, which makes the German one a choice by language and not a
    // fallback.
    server.addRoute({.path = "/hls/master.m3u8",
                     .body = "#EXTM3U\r\n"
                             "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"Deutsch\","
                             "LANGUAGE=\"de\",URI=\"de/index.m3u8\"\r\n"
                             "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"English\","
                             "LANGUAGE=\"en\",DEFAULT=YES,URI=\"en/index.m3u8\"\r\n"
                             "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360,"
                             "CODECS=\"avc1.4d401e\",AUDIO=\"a\"\r\nv/index.m3u8\r\n"});
    const std::vector<trelix::Input> got = inputs(stream("/hls/master.m3u8", true));
    // The video comes first and the audio second, and the checks by index depend on it.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].url(), server.url("/hls/v/index.m3u8"));
    EXPECT_EQ(got[1].url(), server.url("/hls/de/index.m3u8"));
    // The audio input needs the headers as much as the video, since each is an address of its own.
    for (const trelix::Input& input : got)
        EXPECT_EQ(input.headers.at("Referer"), "https://site.example/");
    const auto requests = server.requestsTo("/hls/master.m3u8");
    // The master is fetched exactly once.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("referer"), "https://site.example/");
    EXPECT_EQ(requests[0].header("user-agent"), "Orvane-Test");
}

// StreamChoice::choose throws for a playlist without variants, as tested above, but directInputs
// does not pass that error on: the stream's own address becomes the single input. The same holds
// for a 404 answer, so the failure is left to whoever opens the input.
TEST_F(DirectInputs, AMediaPlaylistOrAnErrorPageIsReadAsItIs) {
    server.addRoute({.path = "/media.m3u8", .body = "#EXTM3U\n#EXTINF:4,\nseg.ts\n"});
    server.addRoute({.path = "/gone.m3u8", .body = "gone", .status = 404});
    for (const char* path : {"/media.m3u8", "/gone.m3u8"}) {
        const std::vector<trelix::Input> got = inputs(stream(path, true));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].url(), server.url(path));
    }
}

TEST_F(DirectInputs, AnAddressThatIsNotHTTPHasNoPlayableStream) {
    // A local file, a text without a scheme, and a scheme other than HTTP. The stream is not
    // marked as HLS, so the refusal does not come from reading a playlist.
    for (const char* url : {"file:///etc/passwd", "not a url", "ftp://host/x.mp4"}) {
        // The path does not matter, as the address is replaced at once; this only fills in the
        // other fields.
        StreamRef ref = stream("/x", false);
        ref.url = url;
        try {
            inputs(ref);
            ADD_FAILURE() << url;
        } catch (const ResolverError& error) {
            EXPECT_EQ(error.kind(), ResolverError::Kind::noPlayableStream) << url;
        }
    }
}

} // namespace
} // namespace orvane
