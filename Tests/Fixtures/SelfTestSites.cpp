/*
 * Makes the links of the run's sites and the fake engine's answers for them. The constructor
 * builds the links, most of them from the server's base address, and adds the page that lists the
 * talks. fixtureTable() then hands those links to the run, while catalogue() uses the same strings
 * as keys for its answers. A link changed in one place only would leave the run asking for
 * something the fake engine has no answer to.
 */
#include "SelfTestSites.h"

#include <fstream>
#include <stdexcept>

namespace orvane::fixtures {
namespace {

// Serves both as the id in the talk's answer and as the end of talkKey, "tedtalk.2024", so the two
// agree.
constexpr const char* talkID = "2024";

// Holds the fields common to the listed talks and the main talk. catalogue() adds formats and
// subtitles to the main talk only.
nlohmann::ordered_json talkInfo(const std::string& page, const std::string& id,
                                const std::string& title) {
    return {{"id", id},
            {"title", title},
            {"uploader", "Kit Talks"},
            {"duration", 400},
            {"extractor_key", "TedTalk"},
            {"webpage_url", page}};
}

} // namespace

SelfTestSites::SelfTestSites(FixtureServer& server, const MediaFixtures& media)
    : base_(server.baseUrl()) {
    // Checked before anything is built, because catalogue() writes the HLS and caption paths out
    // by hand and would not notice missing media.
    if (!media.has("archive_long") || !media.has("hls_master") || !media.has("talk_vtt_en"))
        throw std::runtime_error("the media set lacks the other-site items");
    playlist = "https://www.youtube.com/playlist?list=PLkitkitkitkitkitkitkitkitkitkitk";
    talksListing = base_ + "/talks";
    talkPage = base_ + "/talks/kit_speaker_on_testing";
    talkKey = std::string("tedtalk.") + talkID;
    archiveItem = base_ + "/details/kit_item";
    archiveKey = "archiveorg.kit_item";
    archiveFile = base_ + "/" + media.item("archive_long").at("path").get<std::string>();
    signInVideo = "https://www.instagram.com/p/KitSignIn01/";

    // Relative links, as a real listing has them; the scanner makes them
    // absolute against the page. A link to the listing itself is no talk.
    std::string html = "<!DOCTYPE html><html><head><title>Talks</title></head><body>\n"
                       "<a href=\"/talks?sort=newest\">Newest</a>\n";
    // The same paths and the same count as the loop in catalogue(), so each listed talk has an
    // answer there.
    for (int i = 1; i <= listedTalks; ++i)
        html += "<p><a href=\"/talks/kit_talk_" + std::to_string(i) + "\">Talk " +
                std::to_string(i) + "</a></p>\n";
    html += "</body></html>\n";
    server.addRoute({.path = "/talks", .body = html, .contentType = "text/html; charset=utf-8"});
}

nlohmann::ordered_json SelfTestSites::fixtureTable() const {
    const std::string host = base_.substr(base_.find("://") + 3);
    // The made-up talk has no entry among the catalogue's links, and the archive file's length
    // equals the duration its item page gives there.
    return {{"playlist", playlist},
            {"talkDomain", host},
            {"talksPath", "/talks"},
            {"talksListing", talksListing},
            {"talkPage", talkPage},
            {"talkNumericID", talkID},
            {"madeUpTalk", base_ + "/talks/orvane_self_test_no_such_talk"},
            {"signInVideo", signInVideo},
            {"archiveItem", archiveItem},
            {"archiveKey", archiveKey},
            {"archiveFile", archiveFile},
            {"archiveFileLength", 596}};
}

nlohmann::ordered_json SelfTestSites::catalogue() const {
    nlohmann::ordered_json links = nlohmann::ordered_json::object();
    // A braced list becomes an object when each element is a pair starting with a string. The
    // entries are two objects, so they become an array.
    links[playlist] = {{"result",
                        {{"title", "Kit list"},
                         {"entries",
                          {{{"id", "kkkkkkkkkk1"}, {"title", "One"}, {"duration", 60}},
                           {{"id", "kkkkkkkkkk2"}, {"title", "Two"}, {"duration", 60}}}}}}};
    for (int i = 1; i <= listedTalks; ++i) {
        // Ids run from "101" to "110", so none collides with the main talk's "2024".
        const std::string page = base_ + "/talks/kit_talk_" + std::to_string(i);
        links[page] = {
            {"result", talkInfo(page, std::to_string(100 + i), "Talk " + std::to_string(i))}};
    }
    nlohmann::ordered_json talk = talkInfo(talkPage, talkID, "Kit speaker on testing");
    // The outer braces make an array with one format in it; "url" names the variant's playlist and
    // "manifest_url" the master playlist.
    talk["formats"] = {{{"format_id", "hls-180"},
                        {"url", base_ + "/hls/video-180/index.m3u8"},
                        {"manifest_url", base_ + "/hls/master.m3u8"},
                        {"protocol", "m3u8_native"},
                        {"ext", "mp4"},
                        {"vcodec", "avc1.4d400d"},
                        {"acodec", "mp4a.40.2"},
                        {"height", 180}}};
    nlohmann::ordered_json subtitles = nlohmann::ordered_json::object();
    for (const char* language : {"en", "de", "fr"})
        subtitles[language] = {
            {{"ext", "vtt"}, {"url", base_ + "/captions/talk-" + language + ".vtt"}}};
    talk["subtitles"] = subtitles;
    links[talkPage] = {{"result", talk}};
    // The listing is no playlist the engine knows.
    links[talksListing] = {{"error", "ERROR: Unsupported URL: " + talksListing}};

    // Shared by the item page and the direct link, so both lead to the same file.
    const nlohmann::ordered_json file = {
        {"format_id", "mp4"},      {"url", archiveFile},    {"ext", "mp4"}, {"protocol", "http"},
        {"vcodec", "avc1.42c00c"}, {"acodec", "mp4a.40.2"}, {"height", 36}};
    links[archiveItem] = {{"result",
                           {{"id", "kit_item"},
                            {"title", "Kit archive item"},
                            {"uploader", "Kit Archive"},
                            {"duration", 596},
                            {"extractor_key", "ArchiveOrg"},
                            {"webpage_url", archiveItem},
                            {"formats", {file}}}}};
    // The generic extractor knows no length: the stream has to tell it.
    links[archiveFile] = {{"result",
                           {{"id", "long"},
                            {"title", "long"},
                            {"extractor_key", "Generic"},
                            {"webpage_url", archiveFile},
                            {"formats", {file}}}}};
    links[signInVideo] = {
        {"error", "ERROR: [Instagram] KitSignIn01: Requested content is not available, "
                  "rate-limit reached or login required. Use --cookies, --cookies-from-browser, "
                  "--username and --password, --netrc-cmd, or --netrc (instagram) to provide "
                  "account credentials"}};

    // First match wins, so the channel's handle comes before the site's videos.
    const nlohmann::ordered_json rules = {
        {"/@", {{"extractor", "YoutubeTab"}, {"type", "playlist"}}},
        {"youtu", {{"extractor", "Youtube"}, {"type", "video"}}},
        {"/talks/", {{"extractor", "TedTalk"}, {"type", "video"}}},
        {".mp4", {{"extractor", "Generic"}, {"type", "video"}}}};
    // ordered_json keeps the rules as written. A sorting object would put ".mp4" first.
    return {{"links", links}, {"matchRules", rules}};
}

void SelfTestSites::writeFixtureTable(const std::filesystem::path& path) const {
    // The temporary stream closes at the end of this statement, before the method returns.
    std::ofstream(path) << fixtureTable().dump(2);
}

} // namespace orvane::fixtures
