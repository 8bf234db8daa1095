// Portable copies over the clip fixture: main-site videos that the fake
// engine resolves to the fixture server's DASH tracks, and other sites'
// videos that it resolves to one of the generated files.
#pragma once

#include "ClipExportFixture.h"
#include "Downloads/PortableCopy.h"
#include "FakeEngineFolder.h"

#include <QSignalSpy>

namespace orvane {

// Sets up videos that can be copied without the real sites, and runs copies of them. A test first
// calls mainSite or otherSite, which put an entry into the library and file the fake engine's
// reply under its link. It then either runs copy to the end, or calls begin, looks at the copy
// midway and calls awaitEnd. The members outcome, done and stop belong to the copy started by
// begin, while copy returns an outcome of its own.
class PortableCopyTest : public ClipExportTest {
protected:
    using Portable = Downloads::Portable;

    // A DASH format of the main site for a generated item.
    json::Value dashFormat(const char* itag, const char* item, const char* vcodec,
                           const char* acodec, std::optional<int> height = std::nullopt,
                           std::optional<const char*> language = std::nullopt) const {
        json::Value format{
            {"format_id", itag},       {"url", media(item).toStdString() + "?itag=" + itag},
            {"vcodec", vcodec},        {"acodec", acodec},
            {"container", "mp4_dash"}, {"ext", "mp4"},
            {"protocol", "https"},     {"tbr", 100}};
        // Height and language are left out of the JSON altogether when not given, so an audio
        // track has no height key.
        if (height)
            format["height"] = *height;
        if (language)
            format["language"] = *language;
        return format;
    }
    json::Value h264(const char* itag = "v180") const {
        return dashFormat(itag, "dash_video_h264_180", "avc1.4d400d", "none", 180);
    }
    json::Value english() const {
        return dashFormat("aen", "dash_audio_aac_en", "none", "mp4a.40.2", std::nullopt, "en");
    }

    // The main-site video videoID, in the library, resolving to formats.
    void mainSite(const json::Value& formats) {
        json::Value reply{
            {"id", videoID},  {"title", "Fresh title"},     {"channel", "Fixture Channel"},
            {"duration", 12}, {"extractor_key", "Youtube"}, {"formats", formats}};
        video(videoID, std::nullopt, 12);
        // The reply is filed under the link that the library itself gives for this id.
        answer(library->source(videoID), reply);
    }

    // A video of another site resolving to a generated file.
    QString otherSite(const char* item, double duration = 2,
                      const std::map<std::string, std::string>& headers = {}) {
        const std::string page = server.url("/clips/other");
        json::Value fields = json::Value::object();
        for (const auto& [name, value] : headers)
            fields[name] = value;
        // No codec is named in this format, unlike those of the main site. What the video is coded
        // with shows only in the file.
        json::Value format{{"format_id", "mp4-180"},
                           {"ext", "mp4"},
                           {"url", media(item).toStdString() + "?sig=1"},
                           {"height", 180},
                           {"protocol", "http"},
                           {"http_headers", fields}};
        json::Value reply{{"id", "other"},
                          {"title", "Other film"},
                          {"channel", "Studio Nine"},
                          {"duration", duration},
                          {"webpage_url", page},
                          {"extractor_key", "Generic"},
                          {"formats", json::Value::array({format})}};
        // Id and page are the same on every call, so a second call replaces both the entry and the
        // reply of the first.
        const QString id = "generic.other";
        VideoMeta meta;
        meta.id = id;
        meta.title = "Other film";
        meta.page = QString::fromStdString(page);
        library->upsert(LibraryEntry::create(id, meta, clock.now()));
        answer(QString::fromStdString(page), reply);
        return id;
    }

    // The fake engine answers link with reply (with every earlier answer).
    void answer(const QString& link, const json::Value& reply) {
        // The catalogue is kept in memory and the whole file is written anew each time, which is
        // how earlier links keep their answers.
        catalogue[link.toStdString()] = {{"result", reply}};
        folder.writeJson("catalogue.json", json::Value{{"links", catalogue}});
        // The engine is created once, after the catalogue file has been written; later answers
        // only rewrite that file. A test that needs a new engine sets engineReady back to false
        // before its next answer.
        if (!engineReady) {
            engine = Engine::create(folder.engineSetup(&clock, nullptr));
            engineReady = true;
            // The sources are read, changed in one field and set again, so the others stay as they
            // were. They get a plain pointer, and the fixture keeps the engine itself.
            Downloads::Sources sources = downloads->sources();
            sources.engine = engine.get();
            downloads->setSources(std::move(sources));
        }
    }

    // Id and destination are taken by value because the coroutine outlives the call that starts
    // it. A reference to the temporary from destination() would dangle after the first suspension.
    static QCoro::Task<Portable> copying(Downloads* downloads, QString id, QString destination,
                                         std::optional<double> limit, std::stop_token stop) {
        co_return co_await downloads->downloadPortable(id, destination, limit, stop);
    }
    testing::Outcome<Portable> copy(const QString& id, std::optional<double> limit = std::nullopt) {
        // The empty token can't be stopped, so a copy run this way is not reached by the stop
        // member.
        return testing::runToEnd<Portable>(
            [&] { return copying(downloads.get(), id, destination(), limit, {}); }, 120000);
    }
    // Starts a copy that runs while the test waits with waitUntil.
    void begin(const QString& id, std::optional<double> limit = std::nullopt) {
        // The lambda is no coroutine itself, it only returns one, so its captures need not outlive
        // the call. Neither done nor outcome is reset here: a test that begins a second copy must
        // clear done first, or its waits end at once.
        task.emplace(testing::runInto<Portable>(
            [this, id, limit] {
                return copying(downloads.get(), id, destination(), limit, stop.get_token());
            },
            outcome, done));
    }
    // Waits for the end, moving the virtual clock on so that the ticker runs.
    void awaitEnd() {
        // A failed assertion leaves only this function, and the test goes on after it.
        ASSERT_TRUE(testing::waitUntil(
            [&] {
                clock.advance(std::chrono::milliseconds(300));
                return done;
            },
            60000));
    }
    static std::optional<QString> failureText(const testing::Outcome<Portable>& outcome) {
        // Gives nothing for a success and also for an error of another type, so comparing the
        // result with a text checks the type as well.
        if (const auto error = outcome.errorAs<ResolverError>())
            return error->errorDescription();
        return std::nullopt;
    }
    // Meant for after the end of a copy: its progress, its job and its fetch folder must all be
    // gone.
    void expectNoTraces(const QString& id) {
        EXPECT_FALSE(downloads->portableActive().contains(id));
        EXPECT_FALSE(downloads->portableJobs().contains(id));
        EXPECT_FALSE(QFileInfo::exists(PortableCopy::fetchFolder(id)));
    }
    QString destination() const { return temp.path() + "/staging/copy.mp4"; }
    void SetUp() override {
        ClipExportTest::SetUp();
        QDir().mkpath(temp.path() + "/staging");
    }

    testing::FakeEngineFolder folder;
    json::Value catalogue = json::Value::object();
    bool engineReady = false;
    std::stop_source stop;
    testing::Outcome<Portable> outcome;
    bool done = false;
    // Declared last so that it is destroyed first: the task refers to outcome and done, which must
    // still exist then.
    std::optional<QCoro::Task<>> task;
};

} // namespace orvane
