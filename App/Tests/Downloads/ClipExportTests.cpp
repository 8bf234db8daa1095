// Clip export: what is refused before anything is touched, and the stream
// copy the transcoding service is asked for (scripted service).
#include "ClipExportFixture.h"
#include "Downloads/ClipExport.h"
#include "TrelixServiceFramework/ServiceError.h"

#include <cmath>
#include <gmock/gmock.h>
#include <limits>

namespace orvane {
namespace {

using ::testing::Contains;
using ::testing::Not;

// Checks the arithmetic of the clip window, the refusals and the job's arguments without
// transcoding anything. ClipRefusal puts a file at the destination and checks that a refused
// export leaves its bytes alone and starts no job. ClipScripted goes the other way: begin runs an
// export until its job is waiting in the transport, the test inspects the arguments or requests a
// stop, and finishWith answers the job and waits for the export to end.
TEST(ClipWindow, StartsAtZeroAtTheEarliestAndEndsAtTheEndAskedFor) {
    struct Case {
        double from, to, start, duration;
    };
    for (const Case& c :
         {Case{120, 140, 120, 20}, Case{-5, 10, 0, 10}, Case{0, 3, 0, 3}, Case{2.5, 4, 2.5, 1.5}}) {
        const trelix::TimeRange window = ClipExport::window(c.from, c.to);
        // Exact comparison works because these values and their differences have exact binary
        // forms, such as 4 − 2.5 = 1.5. For −5 to 10 the start becomes 0 and the duration 10, not
        // 15.
        EXPECT_EQ(window.start, c.start) << c.from << "…" << c.to;
        EXPECT_EQ(window.duration, c.duration) << c.from << "…" << c.to;
    }
}

class ClipRefusal : public ClipExportTest {
protected:
    void SetUp() override {
        ClipExportTest::SetUp();
        transport = std::make_shared<trelix::testing::ScriptedTransport>();
        makeClips(trelix::FFmpeg::create(transport));
        // Known bytes at the destination reveal an export that opens or empties the file before it
        // has decided to refuse. The file closes when SetUp returns, so they are on disk before
        // the test begins.
        QFile existing(destination());
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("keep me");
    }
    void expectUntouched() {
        QFile existing(destination());
        ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
        EXPECT_EQ(existing.readAll(), "keep me");
        EXPECT_EQ(transport->invocationCount(), 0u);
    }
    std::shared_ptr<trelix::testing::ScriptedTransport> transport;
};

TEST_F(ClipRefusal, EmptyReversedOrUnreadableStretchesAndUnknownVideosAreNothingToExport) {
    // With a finished download in place the video has a usable source, so its rows can fail only
    // because of their times. The last row is the reverse: good times for an id that was not
    // stored.
    downloaded(videoID);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* id;
        double from, to;
    };
    // NaN makes every ordered comparison false, so a lone check for to <= from would let it
    // through. Infinity passes that check too, yet gives no finite duration.
    for (const Case& c :
         {Case{videoID, 3, 3}, Case{videoID, 5, 2}, Case{videoID, nan, 2}, Case{videoID, 1, nan},
          Case{videoID, 1, inf}, Case{"aaaaaaaaaaa", 1, 2}}) {
        const auto outcome = exportClip(c.id, c.from, c.to, destination());
        EXPECT_EQ(failureText(outcome), "Nothing to export")
            << c.id << " " << c.from << "…" << c.to;
    }
    expectUntouched();
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ClipRefusal, AStreamOfNoKnownKindIsRefusedBeforeAnythingIsFetched) {
    StreamRef stream = directStream("progressive");
    stream.direct = false; // a whole file, not a playlist: never fetched as one
    video(videoID, stream, 4);
    const auto outcome = exportClip(videoID, 1, 2, destination());
    const auto error = outcome.errorAs<ResolverError>();
    ASSERT_TRUE(error) << outcome.errorText();
    EXPECT_EQ(error->kind(), ResolverError::Kind::noPlayableStream);
    EXPECT_TRUE(server.requests().empty());
    expectUntouched();
}

TEST_F(ClipRefusal, AMediaPlaylistHasNoVariantToChoose) {
    // A media playlist lists segments rather than variants. That shows only once it has been read,
    // hence the single request expected below.
    video(videoID, hlsStream("/hls/video-180/index.m3u8"), 6);
    const auto outcome = exportClip(videoID, 1, 2, destination());
    const auto error = outcome.errorAs<ResolverError>();
    ASSERT_TRUE(error) << outcome.errorText();
    EXPECT_EQ(error->kind(), ResolverError::Kind::noPlayableStream);
    EXPECT_EQ(server.requestsTo("/hls/video-180/index.m3u8").size(), 1u);
    expectUntouched();
}

TEST_F(ClipRefusal, DASHTracksThatAreNoWebAddressesNeverReachTheJob) {
    StreamRef stream = dashStream();
    // The loop goes by reference, so it changes the tracks in this stream before it is stored.
    // ffmpeg can open file: addresses from the local disk, which is why such a track has to be
    // stopped before the job.
    for (DASHTrack& track : *stream.dash)
        track.url = "file:///etc/passwd";
    video(videoID, stream, 12);
    const auto outcome = exportClip(videoID, 1, 2, destination());
    const auto error = outcome.errorAs<ResolverError>();
    ASSERT_TRUE(error) << outcome.errorText();
    EXPECT_EQ(error->kind(), ResolverError::Kind::noPlayableStream);
    expectUntouched();
}

TEST_F(ClipRefusal, AStoredStreamThatCannotServeIsResolvedAgain) {
    // The fixture's engine is missing: a resolve fails with toolMissing.
    StreamRef expiring = hlsStream();
    // The link is still valid for ten minutes, but that is too little to be used. The hour that
    // directStream gives is enough.
    expiring.expires = clock.now().addingSeconds(600);
    // Valid for hours, but its cookie was never stored: the site would
    // refuse the stored copy.
    StreamRef needsCookie = directStream("progressive");
    needsCookie.expires = clock.now().addingSeconds(3 * 3600);
    needsCookie.needsPrivateHeaders = true;
    for (const StreamRef& stream : {expiring, needsCookie}) {
        SCOPED_TRACE(stream.url.toStdString());
        video(videoID, stream, 6);
        const auto outcome = exportClip(videoID, 1, 2, destination());
        const auto error = outcome.errorAs<ResolverError>();
        ASSERT_TRUE(error) << outcome.errorText();
        // toolMissing can come only from an attempt to resolve, so it proves the stored stream was
        // passed over. Using that stream would have shown up as a request or a job instead.
        EXPECT_EQ(error->kind(), ResolverError::Kind::toolMissing);
        EXPECT_TRUE(server.requests().empty());
        expectUntouched();
    }
}

class ClipScripted : public ClipExportTest {
protected:
    void SetUp() override {
        ClipExportTest::SetUp();
        transport = std::make_shared<trelix::testing::ScriptedTransport>();
        makeClips(trelix::FFmpeg::create(transport));
    }
    // Returns with the job started and unanswered, so the test can read its arguments or stop it.
    // The times are captured by value because the export goes on after begin has returned.
    void begin(double from, double to) {
        task.emplace(testing::runInto<bool>(
            [this, from, to] {
                return exporting(downloads.get(), videoID, from, to, destination(),
                                 stop.get_token());
            },
            outcome, done));
        // An export that fails before its job also ends the wait, so the test reports that error
        // instead of running into the time limit.
        ASSERT_TRUE(testing::waitUntil([&] { return transport->invocationCount() > 0 || done; }))
            << "no transcoding job started";
        ASSERT_FALSE(done) << outcome.errorText();
    }
    void finishWith(const std::function<void()>& answer) {
        answer();
        ASSERT_TRUE(testing::waitUntil([&] { return done; }));
    }
    // Needs a started job, so begin has to come first; invocation 0 is the first job the transport
    // received.
    const std::vector<std::string>& arguments() const {
        return transport->invocation(0).request.arguments();
    }
    // The arguments that come before the i-th "-i".
    std::vector<std::string> beforeInput(int i) const {
        std::vector<std::string> before;
        int seen = 0;
        // For i = 1 the first "-i" is counted and kept, and the second ends the search. The result
        // therefore still holds the first input's options, and callers look from the back for the
        // nearest one. With too few inputs the list is empty.
        for (const std::string& argument : arguments()) {
            if (argument == "-i" && seen++ == i)
                return before;
            before.push_back(argument);
        }
        return {};
    }

    std::shared_ptr<trelix::testing::ScriptedTransport> transport;
    std::stop_source stop;
    testing::Outcome<bool> outcome;
    bool done = false;
    // Declared last so that it is destroyed first, while the stop source, outcome and flag it
    // refers to still exist.
    std::optional<QCoro::Task<>> task;
};

TEST_F(ClipScripted, TheWindowGoesOnEveryInputAndTheTagsComeFromTheEntryAsRead) {
    video(videoID, dashStream(), 12);
    begin(65, 70.5);
    const std::vector<std::string>& args = arguments();
    EXPECT_EQ(std::count(args.cbegin(), args.cend(), "-i"), 2);
    for (int i = 0; i < 2; ++i) {
        const std::vector<std::string> before = beforeInput(i);
        ASSERT_GE(before.size(), 4u);
        // Each input is read from 65 s for 5.5 s.
        const auto ss = std::find(before.crbegin(), before.crend(), "-ss");
        ASSERT_NE(ss, before.crend()) << i;
        // std::prev on a reverse iterator steps towards the end of the list, so this is the value
        // that follows the option.
        EXPECT_EQ(*std::prev(ss), "65.0") << i;
        const auto t = std::find(before.crbegin(), before.crend(), "-t");
        ASSERT_NE(t, before.crend()) << i;
        EXPECT_EQ(*std::prev(t), "5.5") << i;
    }
    // Searching from the back as far as the last "-i" covers only the output's options; arriving
    // at lastInput means no "-t" was found among them.
    const auto lastInput = std::find(args.crbegin(), args.crend(), "-i");
    EXPECT_EQ(std::find(args.crbegin(), lastInput, "-t"), lastInput) << "no cut on the output";
    // The question mark makes the second input's audio optional to ffmpeg, so a missing audio
    // stream is not an error.
    EXPECT_THAT(args, Contains("1:a?"));
    EXPECT_THAT(args, Contains("title=Test Pattern"));
    EXPECT_THAT(args, Contains(std::string("comment=https://youtu.be/") + videoID + "?t=65"));
    EXPECT_THAT(args, Not(Contains("+faststart")));
    EXPECT_TRUE(QFileInfo::exists(destination())) << "created before the job starts";
    // The times as printf writes them, whatever the locale: 70.5 rounds to even.
    EXPECT_TRUE(loggedContaining(QStringLiteral("clip ") + videoID + " 65–70 → clip.mp4"));
    // The script writes no media, so the outcome is not checked here; the answer only lets the
    // export end.
    finishWith([&] { transport->succeed(0); });
}

TEST_F(ClipScripted, AnEmptyResultIsDamagedAndRemoved) {
    video(videoID, hlsStream(), 6);
    begin(1, 3);
    // The job reports success, but the file created before it started is still empty. The export
    // has to look at the result and not just at the job's answer.
    finishWith([&] { transport->succeed(0); });
    EXPECT_EQ(failureText(outcome), "The clip came out damaged.");
    EXPECT_FALSE(QFileInfo::exists(destination()));
}

TEST_F(ClipScripted, AFolderAtTheDestinationIsNeverEmptied) {
    QDir().mkpath(destination());
    {
        // The inner block closes the file, so its text is on disk before the export runs.
        QFile mine(destination() + "/keep.txt");
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
        mine.write("mine");
    }
    video(videoID, hlsStream(), 6);
    // begin would fail here because it insists on a started job, so the export is run straight to
    // its end.
    const auto ended = exportClip(videoID, 1, 3, destination());
    EXPECT_TRUE(ended.error);
    EXPECT_EQ(transport->invocationCount(), 0u) << "nothing is written into a folder";
    QFile kept(destination() + "/keep.txt");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "mine");
}

TEST_F(ClipScripted, AFailureWithoutAnErrorLinePassesUnchanged) {
    video(videoID, hlsStream(), 6);
    begin(1, 3);
    finishWith([&] { transport->failConnection(0); });
    // Here the transcoder's own error type comes through, unlike the unsuitable sound in ClipRoad,
    // which ends as a ResolverError. The destination is removed all the same.
    EXPECT_TRUE(outcome.errorAs<trelix::FFmpegError>()) << outcome.errorText();
    EXPECT_FALSE(QFileInfo::exists(destination()));
}

TEST_F(ClipScripted, StoppingTheExportCancelsTheJob) {
    video(videoID, hlsStream(), 6);
    begin(1, 3);
    stop.request_stop();
    // The scripted job does not end by itself, so the test waits until the cancellation reaches
    // the transport and then answers as the service would. Answering earlier would not show that
    // the stop was passed on.
    ASSERT_TRUE(testing::waitUntil([&] { return !transport->cancelledJobs().empty(); }));
    finishWith([&] { transport->failWithCode(0, trelix::ServiceError::cancelled); });
    const auto error = outcome.errorAs<trelix::FFmpegError>();
    ASSERT_TRUE(error) << outcome.errorText();
    EXPECT_EQ(error->kind(), trelix::FFmpegError::Kind::cancelled);
    EXPECT_FALSE(QFileInfo::exists(destination()));
}

} // namespace
} // namespace orvane
