// A download job over a real library in a temporary folder, a manager on a
// virtual clock, the fixture server with the generated media, and either the
// real transcoding service of the bundle or a scripted one.
#pragma once

#include "ChildProcess.h"
#include "Downloads/DownloadJob.h"
#include "Downloads/Downloads.h"
#include "FakeEngineFolder.h"
#include "FixtureServer.h"
#include "Library/Library.h"
#include "Library/Log.h"
#include "MediaFixtures.h"
#include "Platform/Async/Clock.h"
#include "Platform/Testing/QtPrinters.h"
#include "Resolver/Engine.h"
#include "TaskOutcome.h"
#include "TrelixTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>

namespace orvane {

// Runs a real Downloads manager and DownloadJob against a temporary library, a virtual clock and a
// local HTTP server, so a test can start a download and then look at the file, the library entry,
// the log and the server's requests. A test stores an entry with video(), builds the manager with
// make() and drives one download to its end with run(). SetUp() creates the library and the engine
// but no manager, so make() has to come before run(). It is needed again after resolvableVideo(),
// which swaps the engine and drops the manager.
class DownloadJobTest : public ::testing::Test {
protected:
    using Quality = Downloads::Quality;
    static constexpr const char* videoID = "dQw4w9WgXcQ";

    void SetUp() override {
        library = std::make_unique<Library>(temp.path() + "/Orvane", clock);
        // No engine here: a resolve fails with toolMissing, which tells it
        // from a reuse.
        Engine::Setup setup;
        setup.candidates = {temp.path() + "/no-engine"};
        setup.home = temp.path();
        setup.temporary = temp.path();
        setup.clock = &clock;
        engine = Engine::create(setup);
    }
    void TearDown() override {
        // The manager goes first, while the library, job and engine it was built on still exist.
        // Events already queued by then are delivered before those members are destroyed.
        downloads.reset();
        QCoreApplication::processEvents();
    }

    // The manager with the job, on the real service unless given another.
    Downloads& make(std::shared_ptr<trelix::FFmpeg> ffmpeg = nullptr) {
        DownloadJob::Options options;
        // A plain pointer: the engine member keeps the object alive, so a job made before that
        // member is replaced must not be used afterwards.
        options.engine = engine.get();
        options.ffmpeg = std::move(ffmpeg);
        // Read here only, so a test that wants a shorter time-out sets the member before calling
        // make().
        options.readTimeout = readTimeout;
        // Job and manager refer to each other. The job comes first because the manager's
        // constructor takes its seam, and attach() then hands the finished manager back to the
        // job.
        job = DownloadJob::create(options);
        downloads = std::make_unique<Downloads>(*library, clock, job->seam());
        job->attach(*downloads);
        return *downloads;
    }
    bool realService() const { return trelix::testing::bundledService().has_value(); }

    void video(const QString& id, std::optional<StreamRef> stream, double duration = 12,
               std::optional<QString> language = std::nullopt) {
        VideoMeta meta;
        meta.id = id;
        meta.title = "Test Pattern";
        meta.channel = "Fixture Channel";
        meta.duration = duration;
        meta.language = std::move(language);
        LibraryEntry entry = LibraryEntry::create(id, meta, clock.now());
        entry.stream = std::move(stream);
        library->upsert(entry);
    }

    QString url(const std::string& path) const { return QString::fromStdString(server.url(path)); }
    // The server path of a generated media item.
    static std::string mediaPath(const char* item) {
        // The manifest's paths have no leading slash, while request paths do. Tests that need the
        // file on disk strip it again with substr(1).
        std::string path = "/";
        path += fixtures::MediaFixtures::get().item(item)["path"].get<std::string>();
        return path;
    }
    QString media(const char* item) const { return url(mediaPath(item)); }
    DASHTrack track(const char* id, const char* item, bool isAudio, const char* codecs,
                    std::optional<std::int64_t> height = std::nullopt,
                    std::optional<QString> language = std::nullopt) const {
        DASHTrack t;
        t.id = id;
        // The query differs per track, but the path stays that of the media item, so requests can
        // be compared with mediaPath().
        t.url = media(item) + "?itag=" + id;
        t.codecs = codecs;
        // The bitrate is the same for each track, so a choice between them can rest only on
        // height, language or codecs.
        t.bitrate = 100'000;
        t.height = height;
        t.isAudio = isAudio;
        t.language = std::move(language);
        return t;
    }
    // Two heights and two languages, so a test can see which video and which audio track the job
    // picks. Expiry three hours ahead is well past the fifteen-minute reuse limit, so the job uses
    // these tracks and does not ask the engine.
    StreamRef dashStream() const {
        StreamRef stream;
        stream.url = QStringLiteral("orvane-dash://") + videoID + "/master.m3u8";
        stream.expires = clock.now().addingSeconds(3 * 3600);
        stream.isHLS = true;
        stream.dash = std::vector{
            track("v90", "dash_video_h264_90", false, "avc1.4d400b", 90),
            track("v180", "dash_video_h264_180", false, "avc1.4d400d", 180),
            track("aen", "dash_audio_aac_en", true, "mp4a.40.2", std::nullopt, "en"),
            track("ade", "dash_audio_aac_de", true, "mp4a.40.2", std::nullopt, "de"),
        };
        return stream;
    }
    StreamRef hlsStream(const std::string& path = "/hls/master.m3u8") const {
        StreamRef stream;
        stream.url = url(path);
        stream.expires = clock.now().addingSeconds(3 * 3600);
        stream.isHLS = true;
        return stream;
    }

    // A video of another site that the fake engine in folder resolves to
    // the progressive file, which needs these headers; the engine becomes the
    // job's (make() again afterwards).
    QString resolvableVideo(testing::FakeEngineFolder& folder,
                            const std::map<std::string, std::string>& headers) {
        // One address serves as the catalogue's key, the reply's webpage_url and the entry's page,
        // which ties the stored video to the scripted reply.
        const std::string page = server.url("/clips/launch");
        json::Value fields = json::Value::object();
        for (const auto& [name, value] : headers)
            fields[name] = value;
        json::Value format{{"format_id", "mp4-180"},
                           {"ext", "mp4"},
                           {"url", media("progressive").toStdString() + "?sig=1"},
                           {"height", 180},
                           {"protocol", "http"},
                           {"http_headers", fields}};
        json::Value reply{{"id", "launch"},
                          {"title", "Launch film"},
                          {"channel", "Studio Nine"},
                          {"duration", 4},
                          {"webpage_url", page},
                          {"extractor", "generic"},
                          {"extractor_key", "Generic"},
                          {"formats", json::Value::array({format})}};
        folder.writeJson("catalogue.json", json::Value{{"links", {{page, {{"result", reply}}}}}});
        // This releases the fixture's hold on the previous engine; dropping the manager next means
        // no download can start until make() has wired a job to the new one.
        engine = Engine::create(folder.engineSetup(&clock, nullptr));
        downloads.reset();

        const QString id = "generic.launch";
        VideoMeta meta;
        meta.id = id;
        // Differs from the reply's "Launch film", so a test can tell that resolved metadata was
        // written over it. The entry also has no stream, which forces a resolve.
        meta.title = "Old title";
        meta.page = QString::fromStdString(page);
        library->upsert(LibraryEntry::create(id, meta, clock.now()));
        return id;
    }

    // Blocks until the download ends, for at most 120,000 ms, and returns either the path or the
    // error. Without a limit and a destination it is an ordinary full download.
    testing::Outcome<QString> run(const QString& id, std::optional<double> limit = std::nullopt,
                                  std::optional<QString> destination = std::nullopt,
                                  Quality quality = Quality::compatible) {
        return testing::runToEnd<QString>(
            [&] { return downloads->start(id, quality, limit, destination); }, 120000);
    }

    // What ffprobe says of a file: its streams' codecs, duration and tags.
    static nlohmann::json probe(const QString& path) {
        const auto result = fixtures::runCommand(
            {"/usr/bin/ffprobe", "-v", "error", "-show_entries",
             "stream=codec_name:format=duration:format_tags", "-of", "json", path.toStdString()});
        EXPECT_EQ(result.exitCode, 0) << result.output;
        // Empty output is parsed as an empty object, so a failed ffprobe is reported by the
        // expectation above and not by a parse exception.
        return nlohmann::json::parse(result.output.empty() ? "{}" : result.output);
    }
    // Names come in stream order, so a comparison with h264 and aac also requires the video stream
    // to be first.
    static std::vector<std::string> codecs(const nlohmann::json& probed) {
        std::vector<std::string> names;
        for (const auto& stream : probed.value("streams", nlohmann::json::array()))
            names.push_back(stream.value("codec_name", ""));
        return names;
    }
    static bool loggedContaining(const QString& text) {
        for (const QString& line : Log::tail())
            if (line.contains(text))
                return true;
        return false;
    }
    // The hidden copies being written (or left) in folder.
    static QStringList partials(const QString& folder = Downloads::folder()) {
        // The names start with a dot, and entryList() would leave them out without the Hidden
        // flag. It returns bare names, so callers put the folder in front.
        return QDir(folder).entryList({QStringLiteral(".orvane-partial-*.mp4")},
                                      QDir::Files | QDir::Hidden | QDir::System);
    }
    bool fetchFolderExists() const { return QFileInfo::exists(DownloadJob::fetchFolder(videoID)); }

    // QCoreApplication keeps a reference to argc, so argc is declared before it and outlives it.
    int argc = 0;
    QCoreApplication app{argc, nullptr};
    QTemporaryDir temp;
    VirtualClock clock;
    fixtures::FixtureServer server{fixtures::MediaFixtures::get().dir()};
    // Members are destroyed in reverse order: manager, job, engine and library go before the
    // server, the clock and the temporary folder they work with.
    std::unique_ptr<Library> library;
    std::shared_ptr<Engine> engine;
    std::shared_ptr<DownloadJob> job;
    std::unique_ptr<Downloads> downloads;
    // The jobs' read time-out, shorter where a test waits for it.
    std::chrono::milliseconds readTimeout = trelix::defaultReadTimeout;
};

} // namespace orvane
