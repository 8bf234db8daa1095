// Everything a whole "--selftest" run meets, offline: the loopback server
// with the generated media; the main site's side of the run (its video of
// over 30 minutes as HLS and DASH with chapters, a heat map, captions and
// their translations, a sponsor segment, a storyboard and comments naming a
// time; the 19 s queue video; search, channel and live listings and a live
// stream on a sliding window); the other sites; an engine folder outside the
// bundle with the fake engine as its server and the bundle's real update
// script, and a signed update channel on a second loopback server; and a
// trap standing in for every other host, which logs whatever reaches it.
#pragma once

#include "FixtureServer.h"
#include "MediaFixtures.h"
#include "SelfTestSites.h"

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace orvane::fixtures {

class SelfTestKit {
public:
    // bundleEngine: the built bundle's engine folder, whose update script and
    // orvane-jsc the kit's engine folder runs. Throws std::runtime_error when
    // a part cannot be made.
    explicit SelfTestKit(const std::filesystem::path& bundleEngine);
    ~SelfTestKit();
    SelfTestKit(const SelfTestKit&) = delete;
    SelfTestKit& operator=(const SelfTestKit&) = delete;

    // The fake engine's answers: the other sites' and the main site's.
    nlohmann::ordered_json catalogue() const;
    // Replaces the engine folder's answers.
    void writeCatalogue(const nlohmann::ordered_json& catalogue) const;
    // The NAME=VALUE settings that hand a run this world (the fixture
    // table, the services' bases, the engine folder, the proxy trap).
    std::vector<std::string> environment() const;
    // The skip-segment service's path that answers for the run's video.
    std::string skipSegmentsPath() const;
    // What reached the trap: requests meant for any host but loopback.
    std::vector<RecordedRequest> trapped() const;

    const MediaFixtures& media;
    FixtureServer server;
    SelfTestSites sites;
    std::filesystem::path engineDir;

    static constexpr const char* runVideoID = "kitRunVid01";
    static constexpr const char* liveVideoID = "kitLiveVid1";
    // The download check's built-in queue video.
    static constexpr const char* queueVideoID = "jNQXAC9IVRw";
    static constexpr double runSeconds = 1830;
    // The engine's release before and after the update from the test channel.
    static constexpr const char* engineVersion = "2024.01.01";
    static constexpr const char* offeredVersion = "2024.01.02";
    std::string runLink; // the run's video on the main site

private:
    void addMainSiteRoutes();
    void makeEngineFolder(const std::filesystem::path& bundleEngine);

    std::filesystem::path scratch_;
    std::filesystem::path fixtureTable_;
    std::unique_ptr<FixtureServer> channel_;
    std::unique_ptr<FixtureServer> trap_;
};

} // namespace orvane::fixtures
