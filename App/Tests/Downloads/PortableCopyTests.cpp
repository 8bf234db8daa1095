// Portable copies: the track choice, the codec reader over generated files,
// and the copy's admission, cancel and failures with a scripted service.
#include "PortableCopyFixture.h"
#include "TrelixServiceFramework/FFmpegStatus.h"
#include "TrelixServiceFramework/ServiceError.h"

#include <QFile>
#include <gmock/gmock.h>

namespace orvane {
namespace {

// Checks portable copies in three steps: which tracks are chosen, which codec is read from a file,
// and how a copy behaves when the test plays the transcoding service. In the scripted tests a copy
// is begun, its job is awaited, and the test then answers in the service's place. The job stays
// open until then, so progress, cancelling and a second request can be checked at leisure. Nothing
// is encoded there, and a reported success leaves an empty file. The helper here makes a track,
// counting one without a height as audio.
DASHTrack track(const char* id, const char* codecs, std::optional<std::int64_t> height,
                std::int64_t bitrate = 100'000, std::optional<QString> language = std::nullopt) {
    DASHTrack t;
    t.id = id;
    t.url = QStringLiteral("https://media.example/") + id;
    t.codecs = codecs;
    t.height = height;
    t.bitrate = bitrate;
    t.isAudio = !height;
    t.language = std::move(language);
    return t;
}

TEST(ChoosePortable, PrefersTheTallestAV1ThenH264AndNothingElse) {
    const DASHTrack vp9 = track("vp9", "vp09.00.40.08", 1080);
    const DASHTrack av1low = track("a360", "av01.0.04M.08", 360);
    const DASHTrack av1high = track("a720", "av01.0.08M.08", 720);
    const DASHTrack h264 = track("h1080", "avc1.640028", 1080);
    const DASHTrack h264rich = track("h1080r", "avc1.640028", 1080, 900'000);
    const DASHTrack en = track("en", "mp4a.40.2", std::nullopt, 128'000, "en");
    const DASHTrack de = track("de", "mp4a.40.2", std::nullopt, 128'000, "de");
    struct Case {
        std::vector<DASHTrack> tracks;
        std::optional<QString> language;
        QString video;
        std::optional<QString> audio;
    };
    // In the first case AV1 at 720 wins over H.264 at 1080, so the codec comes before the height,
    // which decides only between the AV1 tracks. In the second the two H.264 tracks are equally
    // tall and the higher bitrate wins, with audio in the language asked for. In the third a
    // missing audio track is no error.
    for (const Case& c : {
             Case{{vp9, h264, av1low, av1high, en}, std::nullopt, "a720", "en"},
             Case{{vp9, h264, h264rich, en, de}, "de", "h1080r", "de"},
             Case{{h264}, "en", "h1080", std::nullopt},
         }) {
        const StreamChoice::DASHChoice choice = Downloads::choosePortable(c.tracks, c.language);
        EXPECT_EQ(choice.video.id, c.video);
        // Turns the optional track into an optional id, so that a missing audio track compares
        // equal to nullopt.
        EXPECT_EQ(choice.audio ? std::optional(choice.audio->id) : std::nullopt, c.audio);
    }
    // VP9 beside audio, audio alone and no tracks at all must each throw; returning any choice is
    // reported as a failure.
    for (const std::vector<DASHTrack>& none :
         {std::vector{vp9, en}, std::vector{en}, std::vector<DASHTrack>{}}) {
        try {
            Downloads::choosePortable(none, std::nullopt);
            ADD_FAILURE() << "chose a track among " << none.size();
        } catch (const ResolverError& error) {
            EXPECT_EQ(error.kind(), ResolverError::Kind::noPlayableStream);
        }
    }
}

class VideoCodecRead : public ::testing::Test {
protected:
    static std::optional<VideoCodec> read(const QString& path) {
        // The reader is a coroutine, so it is run to its end here and the tests can compare plain
        // values.
        return testing::waitForTask(Downloads::videoCodec(path));
    }
    static QString media(const char* item) {
        return QString::fromStdString(fixtures::MediaFixtures::get().path(item).string());
    }
    // QCoreApplication keeps a reference to argc, so argc has to be a member declared before app,
    // living at least as long.
    int argc = 0;
    QCoreApplication app{argc, nullptr};
    QTemporaryDir temp;
};

TEST_F(VideoCodecRead, GivesTheFirstVideoTracksSampleEntryAndHeight) {
    struct Case {
        const char* item;
        const char* code;
        std::int64_t height;
    };
    for (const Case& c :
         {Case{"progressive", "avc1", 180}, Case{"dash_video_h264_90", "avc1", 90},
          Case{"codec_hevc_hvc1", "hvc1", 180}, Case{"codec_hevc_hev1", "hev1", 180},
          Case{"codec_vp9", "vp09", 180}, Case{"codec_av1", "av01", 180}}) {
        // A file that was not generated counts as a failure and not a skip, but the remaining
        // items are still read.
        if (!fixtures::MediaFixtures::get().has(c.item)) {
            ADD_FAILURE() << c.item << " was not generated";
            continue;
        }
        EXPECT_EQ(read(media(c.item)), (VideoCodec{c.code, c.height})) << c.item;
    }
}

TEST_F(VideoCodecRead, FilesThatAreNoReadableMP4GiveNothing) {
    const QString text = temp.path() + "/notes.mp4";
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("just some words, no boxes at all\n");
    notes.close();

    // The movie box first (fast start), cut off in the middle.
    QFile whole(media("progressive"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QString cut = temp.path() + "/cut.mp4";
    QFile truncated(cut);
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
    // The first 600 bytes hold the start of the movie box but not its end, so the reader meets a
    // box that promises more than the file has.
    truncated.write(whole.read(600));
    truncated.close();

    // Only an audio track.
    const QString audio = media("dash_audio_aac_en");

    // Beside the broken files, the list has a sound file, another container, a path with no file
    // and a folder. All must give nullopt without throwing.
    for (const QString& path :
         {text, cut, audio, media("pcm_matroska"), temp.path() + "/missing.mp4", temp.path()})
        EXPECT_EQ(read(path), std::nullopt) << path.toStdString();
}

// A client that refuses every job before it starts, as it does when the
// request cannot be built.
class RefusingTransport final : public trelix::ServiceTransport {
public:
    void invoke(const std::string&, const linkwell::Endpoint&, const trelix::FFmpegRequest&,
                const std::vector<std::string>&, const std::vector<linkwell::FileHandle>&, Reply,
                Failure) override {
        // Throws out of the call itself and uses neither callback, so the copy has to clean up
        // after an error raised while starting the job, not one reported later.
        throw trelix::FFmpegError::unsupportedSetting("refused");
    }
    void cancel(const std::string&) override {}
    void invalidate() override {}
};

class PortableScripted : public PortableCopyTest {
protected:
    void SetUp() override {
        PortableCopyTest::SetUp();
        transport = std::make_shared<trelix::testing::ScriptedTransport>();
        // The transcoder is built over the scripted transport, and the test keeps a share of it so
        // it can count the jobs and answer them.
        makeClips(trelix::FFmpeg::create(transport));
    }
    // Starts a copy and waits for its job, the n-th (from 0).
    void startJob(const QString& id, std::size_t n = 0) {
        begin(id);
        // The transport counts jobs over the whole test, so a second copy waits for a count above
        // 1, its n being 1. The wait also ends with done, for a copy that fails before it has a
        // job.
        ASSERT_TRUE(testing::waitUntil([&] { return transport->invocationCount() > n || done; }))
            << "no transcoding job started";
        ASSERT_FALSE(done) << outcome.errorText();
    }
    // Gives the service's answer and waits for the copy to take it in. The answer alone doesn't
    // end the copy, whose coroutine still has to run on.
    void finishWith(const std::function<void()>& answer) {
        answer();
        ASSERT_TRUE(testing::waitUntil([&] { return done; }));
    }
    std::shared_ptr<trelix::testing::ScriptedTransport> transport;
};

TEST_F(PortableScripted, ASecondRequestIsRefusedAndTheFirstGoesOn) {
    const QString id = otherSite("progressive");
    startJob(id);
    // The refused request ends at once with its own outcome. It must not clear the progress or the
    // job, which belong to the first copy under the same id.
    const auto second = copy(id);
    EXPECT_EQ(failureText(second), "Already sending");
    EXPECT_TRUE(downloads->portableActive().contains(id));
    EXPECT_TRUE(downloads->portableJobs().contains(id));
    EXPECT_EQ(transport->invocationCount(), 1u);
    // The first copy is still waiting for its job, so it has to be ended here before the traces
    // can be checked.
    finishWith([&] { transport->failWithCode(0, trelix::ServiceError::failure); });
    expectNoTraces(id);
}

TEST_F(PortableScripted, CancelDuringTheRemuxStopsTheJobOnce) {
    const QString id = otherSite("progressive");
    startJob(id);
    EXPECT_TRUE(QFileInfo::exists(destination())) << "created before the job starts";
    downloads->cancelPortable(id);
    // The second cancel must not reach the service again, as the count of 1 below shows.
    downloads->cancelPortable(id);
    ASSERT_TRUE(testing::waitUntil([&] { return !transport->cancelledJobs().empty(); }));
    EXPECT_EQ(transport->cancelledJobs().size(), 1u);
    // The scripted service doesn't react to a cancel by itself, so the test sends the failure that
    // ends the job.
    finishWith([&] { transport->failWithCode(0, trelix::ServiceError::cancelled); });
    const auto error = outcome.errorAs<trelix::FFmpegError>();
    ASSERT_TRUE(error) << outcome.errorText();
    EXPECT_EQ(error->kind(), trelix::FFmpegError::Kind::cancelled);
    EXPECT_FALSE(QFileInfo::exists(destination()));
    expectNoTraces(id);
}

TEST_F(PortableScripted, AnotherSitesProgressFollowsTheEncodedTime) {
    const QString id = otherSite("progressive", 8);
    startJob(id);
    // Sends status over the job's own listener, the way in which the service would report.
    trelix::testing::StatusSender status(*downloads->portableJobs()[id]->listener());
    status.progress(trelix::testing::wireProgress(2));
    ASSERT_TRUE(testing::waitUntil([&] { return downloads->portableActive().value(id) > 0; }));
    // 2 seconds encoded out of a duration of 8 give 0.25. The 30 sent next would give 3.75 and
    // must be held at 1.
    EXPECT_DOUBLE_EQ(downloads->portableActive().value(id), 0.25);
    status.progress(trelix::testing::wireProgress(30));
    ASSERT_TRUE(testing::waitUntil([&] { return downloads->portableActive().value(id) == 1.0; }));
    status.close();
    finishWith([&] { transport->failWithCode(0, trelix::ServiceError::failure); });
    expectNoTraces(id);
}

TEST_F(PortableScripted, AFailedJobIsToldByItsLastErrorLine) {
    // The site road passes the line as it is; the other road in plain words.
    const QString other = otherSite("progressive");
    mainSite(json::Value::array({h264(), english()}));
    struct Case {
        QString id;
        std::string line;
        QString text;
    };
    std::size_t n = 0;
    for (const Case& c : {Case{videoID, "Connection refused", "Copy failed: Connection refused"},
                          Case{videoID, "Could not find tag for codec pcm_s16le in stream #1",
                               "Copy failed: Could not find tag for codec pcm_s16le in stream #1"},
                          Case{other, "Could not find tag for codec pcm_s16le in stream #1",
                               "Copy failed: this video's format can't be saved as an MP4."}}) {
        // The flag is still set from the round before, and startJob would take it for a copy that
        // ended without a job.
        done = false;
        startJob(c.id, n);
        // Holds the job beyond its place in portableJobs, since its listener is still needed while
        // the lines are sent and awaited.
        const std::shared_ptr<trelix::Job> job = downloads->portableJobs()[c.id];
        trelix::testing::StatusSender status(*job->listener());
        status.log(trelix::FFmpegStatus::Domain::info, "opening");
        status.log(trelix::FFmpegStatus::Domain::error, c.line);
        // Comes after the error line to show that the level picks the line, not the place: a later
        // warning must not replace it.
        status.log(trelix::FFmpegStatus::Domain::warning, "a warning");
        status.close();
        // The lines and the job's failure take separate ways. Waiting here makes sure the error
        // line has arrived before the failure that is told by it.
        job->listener()->waitUntilDelivered(std::chrono::seconds(5));
        finishWith([&] { transport->failWithCode(n, trelix::ServiceError::failure); });
        EXPECT_EQ(failureText(outcome), c.text) << c.line;
        EXPECT_FALSE(QFileInfo::exists(destination()));
        expectNoTraces(c.id);
        // Each round starts one more job on the same transport, so n is both the count to wait for
        // and the index of the job to fail.
        ++n;
    }
}

TEST_F(PortableScripted, AnEmptyResultIsDamaged) {
    const QString id = otherSite("progressive");
    startJob(id);
    // The service reports success but nothing was written, so the file created before the job is
    // still empty. The copy must check the result itself, fail and remove the file.
    finishWith([&] { transport->succeed(0); });
    EXPECT_EQ(failureText(outcome), "Copy failed: the file came out damaged.");
    EXPECT_FALSE(QFileInfo::exists(destination()));
    expectNoTraces(id);
}

TEST_F(PortableScripted, AJobThatCannotStartLeavesNoEmptyFileOnEitherRoad) {
    makeClips(trelix::FFmpeg::create(std::make_shared<RefusingTransport>()));
    // Makes the next answer create the engine again and set it in the sources of the downloads
    // object now in use.
    engineReady = false;
    const QString other = otherSite("progressive");
    mainSite(json::Value::array({h264(), english()}));
    // Both roads are tried, each with a resolved video, so the error comes from starting the job
    // and not from an earlier step.
    for (const QString& id : {other, QString(videoID)}) {
        const auto outcome = copy(id);
        const auto error = outcome.errorAs<trelix::FFmpegError>();
        ASSERT_TRUE(error) << outcome.errorText();
        EXPECT_EQ(error->kind(), trelix::FFmpegError::Kind::unsupportedSetting);
        EXPECT_FALSE(QFileInfo::exists(destination())) << id.toStdString();
        expectNoTraces(id);
    }
}

TEST_F(PortableScripted, MalformedIDsNeverNameAFolder) {
    // Both ids contain a slash, and the id is what the fetch folder is found by. They are refused
    // as unknown before the copy is entered in the progress map.
    for (const QString& id : {QStringLiteral("../../etc"), QStringLiteral("x/y.z")}) {
        const auto outcome = copy(id);
        EXPECT_EQ(failureText(outcome), "Unknown video") << id.toStdString();
        EXPECT_TRUE(downloads->portableActive().isEmpty());
    }
}

} // namespace
} // namespace orvane
