// Clip exports over the download job's fixture: the manager resolves with
// the fixture's engine and runs its jobs on the given transcoding client.
#pragma once

#include "DownloadJobFixture.h"
#include "Resolver/ResolverError.h"

#include <QFile>
#include <stop_token>

namespace orvane {

// Runs clip exports for the tests and turns what they leave behind into values a test can compare.
// A test calls makeClips, stores a video with a stream or a copied file, then runs exportClip,
// which keeps a thrown error in the Outcome it returns. makeClips must come first, because
// exportClip uses the engine and transcoding client it sets on downloads.
class ClipExportTest : public DownloadJobTest {
protected:
    void makeClips(std::shared_ptr<trelix::FFmpeg> ffmpeg = nullptr) {
        make(ffmpeg);
        Downloads::Sources sources;
        sources.engine = engine.get();
        sources.ffmpeg = std::move(ffmpeg);
        downloads->setSources(std::move(sources));
    }

    // The id and destination are taken by value so that the coroutine owns them while it is
    // suspended; downloads is a plain pointer and must outlive it.
    static QCoro::Task<bool> exporting(Downloads* downloads, QString id, double from, double to,
                                       QString destination, std::stop_token stop) {
        co_await downloads->exportClip(id, from, to, destination, stop);
        co_return true;
    }
    testing::Outcome<bool> exportClip(const QString& id, double from, double to,
                                      const QString& destination) {
        return testing::runToEnd<bool>(
            [&] { return exporting(downloads.get(), id, from, to, destination, {}); }, 120000);
    }
    static std::optional<QString> failureText(const testing::Outcome<bool>& outcome) {
        // Any other error type gives nullopt, so comparing with a text also checks that the export
        // ended in a ResolverError.
        if (const auto error = outcome.errorAs<ResolverError>())
            return error->errorDescription();
        return std::nullopt;
    }

    // A finished download of the fixture's progressive file (4 s).
    void downloaded(const QString& id) {
        video(id, std::nullopt, 4);
        const QString file = Downloads::folder() + "/downloaded.mp4";
        // QFile::copy refuses to overwrite, so a file left by an earlier test has to go first.
        QFile::remove(file);
        ASSERT_TRUE(QFile::copy(
            QString::fromStdString(fixtures::MediaFixtures::get().path("progressive").string()),
            file));
        library->update(id, true, [&](LibraryEntry& entry) {
            entry.download =
                DownloadInfo{file, Quality::compatible, QFileInfo(file).size(), clock.now()};
        });
    }
    StreamRef directStream(const char* item) const {
        StreamRef stream;
        stream.url = media(item) + "?sig=1";
        stream.expires = clock.now().addingSeconds(3600);
        stream.direct = true;
        return stream;
    }
    static double seconds(const nlohmann::json& probed) {
        return std::stod(probed["format"].value("duration", "0"));
    }
    static std::string comment(const nlohmann::json& probed) {
        return probed["format"].value("tags", nlohmann::json::object()).value("comment", "");
    }

    QString destination() const { return temp.path() + "/clip.mp4"; }
};

} // namespace orvane
