// What "--uitest" on the built application meets when a test runs it: the
// bundle on the kit's fake engine, the fixture server with the run's video
// (a long muxed file with captions and a sponsor segment), a second video,
// the kit's playlist and an update feed that offers nothing newer, a sync
// folder, an offscreen screen of 1920 × 1080, and no host but the loopback.
#pragma once

#include "FixtureServer.h"
#include "MediaFixtures.h"
#include "SelfTestSites.h"

#include <QTemporaryDir>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace orvane {

class UITestWorld {
public:
    // The run's video and the second one, as links and as library keys.
    static constexpr const char* fixtureID = "uitestclip1";
    static constexpr const char* secondID = "uitestclip2";
    static std::string watchLink(const std::string& id);
    // How long both videos are, in seconds (the kit's long file).
    static constexpr double videoLength = 596;

    UITestWorld();

    // The /usr/bin/env command line that runs "--uitest link" in this
    // world. Under QT_QPA_PLATFORM=xcb (a run under Xvfb) the application
    // gets the real display; otherwise the offscreen platform with the
    // screen of screens.json.
    std::vector<std::string> command(const std::string& link) const;
    // The command line that starts the application as a user would, on
    // link, with more variables in its environment ("NAME=value").
    std::vector<std::string> openCommand(const std::string& link,
                                         const std::vector<std::string>& environment) const;

    // The requests the application made of the server so far.
    std::size_t requestsTo(const std::string& path) const;
    // The path of the sponsor segments' lookup for the run's video.
    std::string segmentPath() const;
    static std::string feedPath();

    const fixtures::MediaFixtures& media;

private:
    // /usr/bin/env and the world's variables, before the program's path.
    std::vector<std::string> environment() const;
    nlohmann::ordered_json videoInfo(const std::string& id, const std::string& title) const;
    void writeBundle() const;
    void writeFile(const QString& path, const QByteArray& data) const;

    fixtures::FixtureServer server_;
    fixtures::SelfTestSites sites_;
    QTemporaryDir bundle_;
    QTemporaryDir files_; // the fixture table, the screen and the sync folder
};

} // namespace orvane
