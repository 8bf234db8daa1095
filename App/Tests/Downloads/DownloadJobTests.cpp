// The download job's admission, stream reuse at the expiry boundary, error
// mapping, damage, progress and cancel, with a scripted transcoding service
// (the HLS road, whose only fetch is the master playlist from the fixture
// server).
#include "DownloadJobFixture.h"
#include "FakeEngineFolder.h"
#include "Resolver/ResolverError.h"
#include "TrelixServiceFramework/FFmpegStatus.h"
#include "TrelixServiceFramework/ServiceError.h"

#include <QFile>
#include <gmock/gmock.h>

namespace orvane {
namespace {

using Domain = trelix::FFmpegStatus::Domain;
using ::testing::Contains;
using ::testing::HasSubstr;

// Holds a download at chosen moments by replacing the transcoding service with a transport that
// records requests and answers only when told to. SetUp() stores an HLS video whose master
// playlist has a single variant. begin() starts the job and returns once a request has reached the
// transport; the test then inspects it or sends status, and finishWith() gives the answer and
// waits for the end. The members outcome, done and task carry the download between these calls, so
// begin() has to come before runningJob(), sender() or finishWith().
class DownloadJobScripted : public DownloadJobTest {
protected:
    void SetUp() override {
        DownloadJobTest::SetUp();
        transport = std::make_shared<trelix::testing::ScriptedTransport>();
        // The fixture and the FFmpeg object share one transport, so the test sees the job's
        // requests and can answer them.
        make(trelix::FFmpeg::create(transport));
        // The variant's address is relative and resolves against the playlist to /v/index.m3u8. No
        // route is added for that, since nothing behind the scripted service reads it.
        server.addRoute({.path = "/master.m3u8",
                         .body = "#EXTM3U\n"
                                 "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360,"
                                 "CODECS=\"avc1.4d401e,mp4a.40.2\"\nv/index.m3u8\n"});
        // The ten seconds are what progress is measured against: 5 encoded seconds make 0.5.
        video(videoID, hlsStream("/master.m3u8"), 10);
        target = Downloads::folder() + "/" + Downloads::filename(library->entry(videoID)->meta);
    }

    // Starts the job; it runs while the test waits with waitUntil.
    void begin() {
        task.emplace(testing::runInto<QString>(
            [this] {
                return downloads->start(videoID, Quality::compatible, std::nullopt, std::nullopt);
            },
            outcome, done));
        // Also stops when the download ends early, so that the next assertion can print the
        // reason. Both assertions leave only begin(), not the test that called it.
        ASSERT_TRUE(testing::waitUntil([&] { return transport->invocationCount() > 0 || done; }))
            << "no transcoding job started";
        ASSERT_FALSE(done) << outcome.errorText();
    }
    std::shared_ptr<trelix::Job> runningJob() const {
        const auto it = downloads->active().constFind(videoID);
        // Null both when the video has no active record and when the record has no transcoding job
        // yet.
        return it == downloads->active().cend() ? nullptr : it->job;
    }
    // The service's end of the running job's status connection.
    std::unique_ptr<trelix::testing::StatusSender> sender() {
        // Dereferences the running job without a check, so it may be called only between begin()
        // and the end of the download.
        return std::make_unique<trelix::testing::StatusSender>(*runningJob()->listener());
    }
    void finishWith(const std::function<void()>& answer) {
        answer();
        ASSERT_TRUE(testing::waitUntil([&] { return done; }));
    }
    std::optional<QString> failureText() const {
        // A success or an error of another type gives no text, so comparing with an expected
        // message fails instead of throwing.
        if (const auto error = outcome.errorAs<ResolverError>())
            return error->errorDescription();
        return std::nullopt;
    }

    std::shared_ptr<trelix::testing::ScriptedTransport> transport;
    QString target;
    testing::Outcome<QString> outcome;
    bool done = false;
    // Declared last and so destroyed first, before the outcome and done that the task writes to.
    std::optional<QCoro::Task<>> task;
};

TEST_F(DownloadJobScripted, TheRemuxIsAStreamCopyOfTheChosenVariantWithTheTags) {
    begin();
    const auto& invocation = transport->invocation(0);
    const std::vector<std::string>& arguments = invocation.request.arguments();
    const std::string variant = server.url("/v/index.m3u8");
    EXPECT_THAT(arguments, Contains(variant));
    EXPECT_THAT(arguments, Contains("-protocol_whitelist"));
    // The value is in microseconds, so 30000000 is 30 seconds. The matcher asks for both strings
    // but not that they stand next to each other.
    EXPECT_THAT(arguments, ::testing::IsSupersetOf({"-rw_timeout", "30000000"}));
    EXPECT_THAT(arguments, ::testing::Not(Contains("-headers")));
    EXPECT_THAT(arguments, Contains("copy"));
    EXPECT_THAT(arguments, Contains("title=Test Pattern"));
    EXPECT_THAT(arguments, Contains("artist=Fixture Channel"));
    EXPECT_THAT(arguments, Contains(std::string("comment=https://youtu.be/") + videoID));
    EXPECT_THAT(arguments, ::testing::Not(Contains("+faststart")));
    EXPECT_FALSE(QFileInfo::exists(target)) << "nothing under the video's name before the check";
    // The transcoder's output already has a file at this point, but under the hidden name. The
    // final name appears only after the result has been checked.
    EXPECT_EQ(partials().size(), 1) << "the copy goes to a hidden name beside it";
    EXPECT_EQ(runningJob()->id(), invocation.jobID);
    // Ends the job so that no task is left waiting when the fixture is torn down. The outcome does
    // not matter here.
    finishWith([&] { transport->succeed(0); });
}

TEST_F(DownloadJobScripted, ProgressFollowsTheEncodedDurationAndTheTranscodersSpeed) {
    begin();
    auto status = sender();
    status->progress(trelix::testing::wireProgress(5, 2.5));
    ASSERT_TRUE(testing::waitUntil([&] {
        return downloads->active().contains(videoID) && downloads->active()[videoID].fraction > 0;
    }));
    // 5 encoded seconds of the entry's 10 give exactly 0.5, and the speed is the transcoder's own
    // figure.
    EXPECT_DOUBLE_EQ(downloads->active()[videoID].fraction, 0.5);
    EXPECT_EQ(downloads->active()[videoID].speed, 2.5);
    // 30 seconds of 10 would be 3.0, so the fraction has to be capped at 1.0. This report carries
    // no speed, and the earlier 2.5 must not linger.
    status->progress(trelix::testing::wireProgress(30));
    ASSERT_TRUE(testing::waitUntil([&] { return downloads->active()[videoID].fraction == 1.0; }));
    EXPECT_EQ(downloads->active()[videoID].speed, std::nullopt);
    status->close();
    finishWith([&] { transport->succeed(0); });
}

TEST_F(DownloadJobScripted, AnEmptyResultIsDamagedAndRemoved) {
    begin();
    // The service reports success although nothing was written to the hidden copy, so success
    // alone must not be enough for the job to accept the file.
    finishWith([&] { transport->succeed(0); });
    EXPECT_EQ(failureText(), "Download failed: the file came out damaged.");
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(partials().isEmpty());
    EXPECT_FALSE(library->entry(videoID)->download);
    EXPECT_TRUE(
        loggedContaining(QStringLiteral("download ") + videoID + ": the file came out damaged"));
}

TEST_F(DownloadJobScripted, AnIntactResultIsRecorded) {
    // A real copy of a 4-second video, as long as the entry says.
    library->update(videoID, true, [](LibraryEntry& e) { e.meta.duration = 4; });
    begin();
    const std::filesystem::path copy =
        fixtures::MediaFixtures::get().dir() /
        fixtures::MediaFixtures::get().item("progressive")["path"].get<std::string>();
    // What the transcoder writes lands in the hidden copy.
    ASSERT_EQ(partials().size(), 1);
    const QString written = Downloads::folder() + "/" + partials().front();
    // QFile::copy() refuses to overwrite an existing file, and the job has already created this
    // one.
    QFile::remove(written);
    ASSERT_TRUE(QFile::copy(QString::fromStdString(copy.string()), written));
    finishWith([&] { transport->succeed(0); });
    ASSERT_FALSE(outcome.error) << outcome.errorText();
    EXPECT_EQ(*outcome.value, target);
    EXPECT_TRUE(QFileInfo(target).isFile());
    EXPECT_TRUE(partials().isEmpty()) << "renamed into place";
    ASSERT_TRUE(library->entry(videoID)->download);
    EXPECT_EQ(library->entry(videoID)->download->bytes, QFileInfo(target).size());
    // The clock is not advanced in this test, so the recorded date can be compared for equality.
    EXPECT_EQ(library->entry(videoID)->download->date, clock.now());
    EXPECT_TRUE(downloads->active().isEmpty());
}

TEST_F(DownloadJobScripted, AFailureIsToldByItsLastErrorLine) {
    begin();
    auto status = sender();
    // The order matters: of the two error lines the later one must be told, and the info line
    // after it must not take its place.
    status->log(Domain::warning, "a warning");
    status->log(Domain::error, "first error");
    status->log(Domain::error, "Connection refused");
    status->log(Domain::info, "an info line");
    status->close();
    // Status lines and the answer travel separately. Without this wait the failure could arrive
    // before the lines it is to be explained with.
    runningJob()->listener()->waitUntilDelivered(std::chrono::seconds(5));
    finishWith([&] { transport->failWithCode(0, trelix::ServiceError::failure); });
    // The expected text passes through the same plain() as the job's message, so the test fixes
    // which line is chosen and not how it is worded.
    EXPECT_EQ(failureText(), "Download failed: " + Downloads::plain("Connection refused"));
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(DownloadJobScripted, AHelperThatCannotStartAsksForAReinstall) {
    begin();
    finishWith([&] { transport->failWithCode(0, trelix::ServiceError::unableToInvoke); });
    EXPECT_EQ(failureText(),
              "Orvane's download helper couldn't start. Reinstalling Orvane usually fixes this.");
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(DownloadJobScripted, OtherFailuresPassUnchanged) {
    begin();
    finishWith([&] { transport->failConnection(0); });
    // A lost connection keeps its FFmpegError type and is not turned into a ResolverError message.
    EXPECT_TRUE(outcome.errorAs<trelix::FFmpegError>()) << outcome.errorText();
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(downloads->active().isEmpty());
}

TEST_F(DownloadJobScripted, ACancelDuringTheRemuxCancelsTheJobOnceAndPassesItsError) {
    begin();
    downloads->cancel(videoID);
    // The repeated cancel must have no further effect: the transport is to see exactly one.
    downloads->cancel(videoID);
    ASSERT_TRUE(testing::waitUntil([&] { return !transport->cancelledJobs().empty(); }));
    EXPECT_EQ(transport->cancelledJobs().size(), 1u);
    // A cancel is only a request to the service. The download stays open until the service
    // answers, and that answer becomes its error.
    EXPECT_FALSE(done) << "the job waits for the service's answer";
    finishWith([&] { transport->failWithCode(0, trelix::ServiceError::cancelled); });
    const auto error = outcome.errorAs<trelix::FFmpegError>();
    ASSERT_TRUE(error) << outcome.errorText();
    EXPECT_EQ(error->kind(), trelix::FFmpegError::Kind::cancelled);
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(downloads->active().isEmpty());
    EXPECT_FALSE(downloads->isCancelled(videoID));
}

TEST_F(DownloadJobScripted, ASecondCallForARunningVideoIsRefused) {
    begin();
    // Runs the second call to its end while the first is still held by the unanswered transport.
    const auto second = run(videoID);
    // The refusal belongs to the second call alone; the first download's outcome must still be
    // free of an error.
    EXPECT_EQ(outcome.errorAs<ResolverError>(), std::nullopt);
    const auto error = second.errorAs<ResolverError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorDescription(), "Already downloading");
    EXPECT_TRUE(runningJob()) << "the running job's record is untouched";
    EXPECT_EQ(transport->invocationCount(), 1u);
    finishWith([&] { transport->succeed(0); });
}

TEST_F(DownloadJobScripted, UnknownAndMalformedIDsAreUnknownVideos) {
    // The first id is well formed but not in the library, the others are shaped like paths. All
    // must end in the same words and leave no active record.
    for (const QString& id :
         {QStringLiteral("aaaaaaaaaaa"), QStringLiteral("../../etc"), QStringLiteral("x/y.z")}) {
        const auto result = run(id);
        const auto error = result.errorAs<ResolverError>();
        ASSERT_TRUE(error) << id.toStdString();
        EXPECT_EQ(error->errorDescription(), "Unknown video");
        EXPECT_TRUE(downloads->active().isEmpty());
    }
}

TEST_F(DownloadJobScripted, AStoredStreamIsReusedOnlyBeyondFifteenMinutes) {
    struct Case {
        const char* what;
        double expiresIn;
        bool isHLS;
        std::optional<bool> direct;
        // The expected side of each case: true when the job has to ask the engine, false when it
        // may use the stored stream.
        bool resolves;
        bool needsPrivateHeaders = false;
    };
    // The limit is exclusive: with exactly 900 seconds left the stream is resolved again, with 901
    // it is reused. Time left is not enough by itself, as the row with a whole day left but
    // neither HLS nor direct shows.
    const std::vector<Case> cases{
        {"HLS at exactly 900 s", 900, true, std::nullopt, true},
        {"HLS at 901 s", 901, true, std::nullopt, false},
        {"direct at 901 s", 901, false, true, false},
        {"neither HLS nor direct", 86400, false, false, true},
        {"expired", -10, true, std::nullopt, true},
        // Its cookie was never stored: the site would refuse the copy.
        {"direct needing private headers, 3 h left", 3 * 3600, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamRef stream;
        // Not an http address: a reused stream fails as unplayable at once.
        stream.url = "ftp://media.example/x";
        stream.expires = clock.now().addingSeconds(c.expiresIn);
        stream.isHLS = c.isHLS;
        stream.direct = c.direct;
        if (c.needsPrivateHeaders)
            stream.needsPrivateHeaders = true;
        video(videoID, stream, 10);
        const auto result = run(videoID);
        const auto error = result.errorAs<ResolverError>();
        ASSERT_TRUE(error) << result.errorText();
        // Two failures tell the paths apart: the missing engine gives toolMissing when the job
        // resolves, and the ftp address gives noPlayableStream when it reuses the stream.
        EXPECT_EQ(error->kind(), c.resolves ? ResolverError::Kind::toolMissing
                                            : ResolverError::Kind::noPlayableStream);
        EXPECT_TRUE(downloads->active().isEmpty());
    }
    EXPECT_EQ(transport->invocationCount(), 0u);
}

TEST_F(DownloadJobScripted, ACancelBeforeTheRemuxStartsNoJob) {
    // Slow enough that the playlist is still out when the cancel comes.
    server.addFault({.path = "/master.m3u8", .delaySeconds = 2.0});
    task.emplace(testing::runInto<QString>(
        [this] {
            return downloads->start(videoID, Quality::compatible, std::nullopt, std::nullopt);
        },
        outcome, done));
    // The hidden file appears before the playlist has arrived, so its presence shows that the job
    // is under way while the two-second delay still holds the answer back.
    ASSERT_TRUE(testing::waitUntil([&] { return !partials().isEmpty(); }));
    downloads->cancel(videoID);
    ASSERT_TRUE(testing::waitUntil([&] { return done; }));
    EXPECT_TRUE(outcome.errorAs<DownloadCancelled>()) << outcome.errorText();
    // The cancel has to be noticed after the playlist wait and before the remux, so no request may
    // ever reach the transport.
    EXPECT_EQ(transport->invocationCount(), 0u);
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(partials().isEmpty());
}

TEST_F(DownloadJobScripted, AResolvedStreamIsStoredAndItsPrivateHeadersEnterNoArgumentList) {
    testing::FakeEngineFolder folder;
    const QString id = resolvableVideo(
        folder, {{"Referer", "https://site.example/"}, {"Cookie", "session=s3cr3t"}});
    // Builds the manager again on the new engine but with the same transport, so the invocations
    // stay visible to the test.
    make(trelix::FFmpeg::create(transport));

    task.emplace(testing::runInto<QString>(
        [&] { return downloads->start(id, Quality::compatible, std::nullopt, std::nullopt); },
        outcome, done));
    // Allows 30 seconds because the engine has to resolve the page before any transcoding starts.
    ASSERT_TRUE(testing::waitUntil([&] { return transport->invocationCount() > 0 || done; }, 30000))
        << "no transcoding job started";
    ASSERT_FALSE(done) << outcome.errorText();

    const auto entry = library->entry(id);
    ASSERT_TRUE(entry->stream);
    EXPECT_EQ(entry->stream->direct, true);
    EXPECT_EQ(entry->meta.title, "Launch film");
    EXPECT_TRUE(entry->captions);
    // The stream is stored without its cookie. A missing header map passes too, since the count is
    // looked up only when there is one.
    EXPECT_FALSE(entry->stream->headers && entry->stream->headers->count("Cookie"));
    // Read through the relay: no header at all in the arguments.
    const std::vector<std::string>& arguments = transport->invocation(0).request.arguments();
    for (const std::string& argument : arguments) {
        EXPECT_EQ(argument.find("s3cr3t"), std::string::npos) << argument;
        EXPECT_EQ(argument.find("Referer"), std::string::npos) << argument;
    }
    // The transcoder is given a relay address on the local machine in place of the site's, which
    // is why it needs no headers of its own.
    EXPECT_THAT(arguments, Contains(HasSubstr("http://127.0.0.1:")));
    EXPECT_THAT(arguments, Contains(HasSubstr("/relay/")));
    // Ends the download while id and the engine folder, which are local to this test, still exist.
    finishWith([&] { transport->failConnection(0); });
}

} // namespace
} // namespace orvane
