// The sites a self-test run meets, on the loopback server: a playlist of the
// main site with two videos, and the other sites of its other-site group: a
// talk site with a listing of ten talks and a talk as HLS with
// WebVTT captions in three languages, a media archive item with its 596 s
// file, a site that refuses without a sign-in, and the fake engine's answers
// for all of them. The server must serve the generated media's folder.
#pragma once

#include "FixtureServer.h"
#include "MediaFixtures.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace orvane::fixtures {

class SelfTestSites {
public:
    // Adds the talks listing's route to server.
    SelfTestSites(FixtureServer& server, const MediaFixtures& media);

    // The self-test's fixture table (the keys ORVANE_SELFTEST_FIXTURES reads)
    // pointing at the server.
    nlohmann::ordered_json fixtureTable() const;
    // The fake engine's answers: "links" for the playlist, the talks, the archive item,
    // its file and the sign-in video, and "matchRules" typing the test
    // page's links as the real engine does. Key order matters to the fake.
    nlohmann::ordered_json catalogue() const;
    // Writes fixtureTable() to path.
    void writeFixtureTable(const std::filesystem::path& path) const;

    std::string playlist; // lists "Kit list": two videos
    std::string talksListing;
    std::string talkPage;
    std::string talkKey; // "tedtalk." and the talk's numeric id
    std::string archiveItem;
    std::string archiveKey;
    std::string archiveFile;
    std::string signInVideo;
    static constexpr int listedTalks = 10;

private:
    std::string base_;
};

} // namespace orvane::fixtures
