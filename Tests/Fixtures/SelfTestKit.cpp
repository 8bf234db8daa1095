/*
 * Sets up all that a self-test of the app needs on the loopback: a server with the media,
 * captions, thumbnails and a live stream, an engine folder with a scripted engine, and an update
 * channel. The constructor first starts the media server, since the fixture table, the routes and
 * the catalogue all carry or rely on its address. It then fills a scratch folder, which the
 * destructor removes. environment() turns the result into settings for the app's process and
 * points its proxies at a second server, whose log trapped() returns. Paths and ids appear on both
 * the serving and the catalogue side and have to match.
 */
#include "SelfTestKit.h"

#include "ChildProcess.h"
#include "FixturePaths.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <openssl/sha.h>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace orvane::fixtures {
namespace {

using Json = nlohmann::ordered_json;

// Must stay ahead of channelURL: globals in one file are initialised in order, and the next line
// reads this one.
const std::string siteOrigin = "https://www.youtube.com";
const std::string channelURL = siteOrigin + "/channel/UCkitkitkitkitkitkitkit0";
constexpr int captionLanguages = 24; // besides English: over 20 to translate into
// In seconds: 640 is 10:40, the moment the kit's comments mention, so the two have to be changed
// together.
constexpr double sponsorStart = 640;
constexpr double sponsorEnd = 660;

// mkdtemp creates the folder and writes the chosen name over the six X's, so it needs a writable
// string, and pattern holds the real path afterwards. An empty TMPDIR counts as unset.
std::filesystem::path makeScratch() {
    const char* parent = std::getenv("TMPDIR");
    std::string pattern = std::string(parent && *parent ? parent : "/tmp") + "/selftest-kit-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make the kit's scratch folder");
    return pattern;
}

void writeJson(const std::filesystem::path& path, const Json& value) {
    std::ofstream out(path);
    out << value.dump(2);
    // This also catches a file that could not be opened, since writing to such a stream leaves it
    // failed.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that did not open has its fail bit set without reaching an end, so it throws here. An
    // empty file is not an error.
    if (!in.good() && !in.eof())
        throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

// Throws if the name is already taken, so it suits only a freshly made folder.
void link(const std::filesystem::path& target, const std::filesystem::path& name) {
    std::filesystem::create_symlink(target, name);
}

std::string watchLink(const std::string& id) {
    return siteOrigin + "/watch?v=" + id;
}

// The skip-segment service's hash prefix: the first two bytes of the id's
// SHA-256, in hex.
std::string hashPrefix(const std::string& id) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(id.data()), id.size(), digest);
    static constexpr char hex[] = "0123456789abcdef";
    std::string prefix;
    for (int i = 0; i < 2; ++i) {
        // High half first, then the low half: the byte 0xa7 adds "a7". Two bytes make four
        // characters.
        prefix += hex[digest[i] >> 4];
        prefix += hex[digest[i] & 15];
    }
    return prefix;
}

// The site's timed-text form: one cue every 10 s over the whole video.
Json timedText(const std::string& words) {
    Json events = Json::array();
    // Starts run 1, 11, 21 and so on, and start / 10 + 1 numbers them 1, 2, 3. The cue at 11 s
    // thus begins at 11000 ms and ends in "2". Each lasts 4 s, which leaves a gap of 6 s before
    // the next.
    for (int start = 1; start < static_cast<int>(SelfTestKit::runSeconds); start += 10)
        events.push_back({{"tStartMs", start * 1000},
                          {"dDurationMs", 4000},
                          {"segs", {{{"utf8", words + " " + std::to_string(start / 10 + 1)}}}}});
    return {{"events", events}};
}

// Both stems in use have ten characters, so one digit brings the id to eleven, the length of a
// YouTube video id; a count above 9 would break that. Durations grow by a minute: from 1300 with
// five entries they run 1360 to 1600 s.
Json searchEntries(const std::string& stem, int count, double shortest) {
    Json entries = Json::array();
    for (int i = 1; i <= count; ++i)
        entries.push_back({{"id", stem + std::to_string(i)},
                           {"title", "Kit long video " + std::to_string(i)},
                           {"channel", "Kit History"},
                           {"duration", shortest + 60 * i}});
    return entries;
}

} // namespace

// The order in the body matters. The items are checked before the routes and the catalogue look
// them up, and the engine folder comes late because its catalogue needs the server's address.
SelfTestKit::SelfTestKit(const std::filesystem::path& bundleEngine)
    : media(MediaFixtures::get()), server(media.dir()), sites(server, media),
      runLink(watchLink(runVideoID)), scratch_(makeScratch()) {
    // The AV1 track is not in this list because the catalogue simply leaves that format out when
    // the media set has none.
    for (const char* item :
         {"run_hls", "run_dash_h264", "run_dash_aac_en", "run_dash_aac_de", "run_storyboard",
          "queue_hls", "queue_dash_h264", "queue_dash_aac_en", "run_live"})
        if (!media.has(item))
            throw std::runtime_error(std::string("the media set lacks ") + item);
    // Has no files or routes. environment() names it as the proxy, so a request for an outside
    // host ends up in its log.
    trap_ = std::make_unique<FixtureServer>();
    addMainSiteRoutes();
    fixtureTable_ = scratch_ / "fixtures.json";
    sites.writeFixtureTable(fixtureTable_);
    makeEngineFolder(bundleEngine);
    // The queue check's download of the run's video must still be running
    // when the check cancels it: the transcoder's first request for the
    // video waits. The player's requests come through the app's own HTTP
    // client, which the fault spares.
    for (const char* folder : {"/run/hls/", "/run/dash/"})
        server.addFault({.path = folder,
                         .prefix = true,
                         .count = 1,
                         .delaySeconds = 8,
                         .userAgent = std::string("Lavf")});
    // On the DASH branch the app's own client fetches the tracks in ranged
    // chunks. The player's index reads start at the first byte, and the
    // device copies are shorter than one chunk, so only a whole-track
    // download asks for a later chunk: its first such request waits.
    server.addFault({.path = "/run/dash/",
                     .prefix = true,
                     .count = 1,
                     .delaySeconds = 8,
                     .userAgent = std::string("Orvane"),
                     .rangeFrom = 1});
}

// The members are destroyed after this body, so the channel server is still running while its
// folder is removed.
SelfTestKit::~SelfTestKit() {
    std::error_code ignored;
    // The error_code form does not throw for a file system error, which in a destructor would end
    // the process. Symbolic links are removed without being followed, so the engine and the
    // fixtures they point to stay.
    std::filesystem::remove_all(scratch_, ignored);
}

void SelfTestKit::addMainSiteRoutes() {
    server.addJsonRoute("/run/captions/en.json3", timedText("Kit caption"));
    server.addJsonRoute("/run/captions/auto.json3", timedText("Kit spoken"));
    // Same path as the line above, chosen by the query. The catalogue offers 24 languages to
    // translate into, but German is the one with a route of its own.
    server.addJsonRoute("/run/captions/auto.json3", timedText("Kit Untertitel"), {{"tlang", "de"}});
    // The path holds just a hash prefix, which several ids can share. The answer is therefore a
    // list whose entries name their video.
    server.addJsonRoute(skipSegmentsPath(),
                        Json::array({{{"videoID", runVideoID},
                                      {"segments",
                                       {{{"segment", {sponsorStart, sponsorEnd}},
                                         {"category", "sponsor"},
                                         {"UUID", "kit-sponsor-1"},
                                         {"actionType", "skip"}}}}}}));
    // The live stream: one variant whose window of 40 s slides on with the
    // wall clock over 20 minutes of segments.
    server.addRoute({.path = "/live/hls_variant/master.m3u8",
                     .body = "#EXTM3U\n#EXT-X-VERSION:3\n"
                             "#EXT-X-STREAM-INF:BANDWIDTH=150000,RESOLUTION=64x36,"
                             "CODECS=\"avc1.42c00c,mp4a.40.2\"\nindex.m3u8\n"});
    std::vector<std::string> segments;
    // The manifest lists paths relative to the media folder; the leading slash turns them into
    // paths on the server.
    for (const auto& segment : media.item("run_live").at("segments"))
        segments.push_back(std::string(1, '/').append(segment.get<std::string>()));
    // The master above names "index.m3u8" without a folder, so this route has to stay beside it.
    // Twenty segments of 2 s give the 40 s window.
    server.addLiveRoute({.path = "/live/hls_variant/index.m3u8",
                         .segments = segments,
                         .segmentSeconds = 2,
                         .window = 20});
    // The thumbnail host's pictures of the main-site videos a device copy
    // takes along.
    const std::string picture = readFile(media.path("run_storyboard"));
    // Two videos in three sizes make six routes, all with the same picture. The "/thumbnails" part
    // must match the base address that environment() hands out.
    for (const char* id : {runVideoID, queueVideoID})
        for (const char* size : {"maxresdefault", "hqdefault", "mqdefault"})
            server.addRoute({.path = std::string("/thumbnails/vi/") + id + "/" + size + ".jpg",
                             .body = picture,
                             .contentType = "image/jpeg"});
}

// Builds the update channel and then the folder the app takes for its engine. The script writes
// the channel's files, a server publishes them, and the settings file then gets the server's
// address, which is known only once it runs.
void SelfTestKit::makeEngineFolder(const std::filesystem::path& bundleEngine) {
    const std::filesystem::path channelDir = scratch_ / "channel";
    const CommandResult made =
        runCommand({pythonInterpreter().string(), (fixturesDir() / "engine_channel.py").string(),
                    channelDir.string(), std::string("test=") + offeredVersion,
                    // Nothing newer than this machine's yt-dlp, which the update script
                    // counts as the release in use until the overlay holds one.
                    "stable=2000.01.01"});
    if (made.exitCode != 0)
        throw std::runtime_error("engine_channel.py failed: " + made.output);
    // Must come after the script, because a server whose root folder is missing fails to start.
    channel_ = std::make_unique<FixtureServer>(channelDir);

    engineDir = scratch_ / "engine";
    // One call creates the engine folder and both levels below it.
    std::filesystem::create_directories(engineDir / "python/bin");
    link(pythonInterpreter(), engineDir / "python/bin/python3");
    link(fixturesDir() / "fake_engine.py", engineDir / "resolverd.py");
    // A link, not a copy: the script finds its server beside the name it
    // runs under.
    link(bundleEngine / "update_engine.py", engineDir / "update_engine.py");
    link(bundleEngine / "orvane-jsc", engineDir / "orvane-jsc");
    // testURL is the link the update's trial resolves, so the catalogue needs an entry for exactly
    // that text. The keyring is given as a file path, while the channel itself is reached over
    // HTTP.
    writeJson(engineDir / "fake_engine.json",
              {{"version", engineVersion},
               {"reportsVersion", true},
               {"overlaySettings",
                {{"testChannel",
                  {{"baseURL", channel_->baseUrl()},
                   {"keyring", (channelDir / "keyring.asc").string()},
                   {"testURL", runLink}}}}}});
    writeCatalogue(catalogue());
}

// Starts from the catalogue of the other sites and adds the main site's entries. Exact addresses
// and ids go under "links", searches and the channel under "linkPrefixes". All media addresses
// point to the loopback server.
nlohmann::ordered_json SelfTestKit::catalogue() const {
    Json book = sites.catalogue();
    const std::string base = server.baseUrl();
    const std::string run = base + "/run";

    Json formats = Json::array();
    // url is the playlist of this one variant, manifest_url the master that lists it.
    formats.push_back({{"format_id", "hls-72"},
                       {"url", run + "/hls/hls_variant/video-72/index.m3u8"},
                       {"manifest_url", run + "/hls/hls_variant/master.m3u8"},
                       {"protocol", "m3u8_native"},
                       {"ext", "mp4"},
                       {"vcodec", "avc1.42c00b"},
                       {"acodec", "mp4a.40.2"},
                       {"width", 128},
                       {"height", 72},
                       {"tbr", 70}});
    // Builds a video-only format. The id serves twice: "136" becomes both the format id and the
    // end of the address, "?itag=136".
    const auto dashVideo = [&](const char* id, const char* item, const char* codec, double rate) {
        // The site's track addresses carry a query, which the byte-range
        // requests add to.
        return Json{
            {"format_id", id},
            {"url", base + "/" + media.item(item).at("path").get<std::string>() + "?itag=" + id},
            {"container", "mp4_dash"},
            {"protocol", "https"},
            {"ext", "mp4"},
            {"vcodec", codec},
            {"acodec", "none"},
            {"width", 128},
            {"height", 72},
            {"fps", 15},
            {"tbr", rate}};
    };
    formats.push_back(dashVideo("136", "run_dash_h264", "avc1.42c00b", 50));
    if (media.has("run_dash_av1"))
        formats.push_back(dashVideo("398", "run_dash_av1", "av01.0.00M.08", 60));
    // Both languages carry the same itag, so the format id gets the language added: "140-en" and
    // "140-de". The addresses differ by their file path.
    for (const auto& [language, note] :
         {std::pair{"en", "English (default), medium"}, std::pair{"de", "Deutsch, medium"}}) {
        const std::string item = std::string("run_dash_aac_") + language;
        formats.push_back(
            {{"format_id", std::string("140-") + language},
             {"url", base + "/" + media.item(item).at("path").get<std::string>() + "?itag=140"},
             {"container", "m4a_dash"},
             {"protocol", "https"},
             {"ext", "m4a"},
             {"vcodec", "none"},
             {"acodec", "mp4a.40.2"},
             {"language", language},
             {"format_note", note},
             {"tbr", 32}});
    }
    // Eight sheets of 25 tiles, one tile every 10 s: the one sheet the kit
    // has, named by eight addresses.
    Json sheets = Json::array();
    // The query makes eight different addresses for one file. Each sheet stands for 25 tiles of 10
    // s, so 250 s, and all eight cover 2000 s.
    for (int sheet = 0; sheet < 8; ++sheet)
        sheets.push_back(
            {{"url", run + "/storyboard.jpg?sheet=" + std::to_string(sheet)}, {"duration", 250}});
    // Rows times columns must give the 25 tiles that the 250 s per sheet are worked out from.
    // Width and height are those of one tile.
    formats.push_back({{"format_id", "sb0"},
                       {"format_note", "storyboard"},
                       {"ext", "mhtml"},
                       {"protocol", "mhtml"},
                       {"vcodec", "none"},
                       {"acodec", "none"},
                       {"width", 48},
                       {"height", 27},
                       {"rows", 5},
                       {"columns", 5},
                       {"fragments", sheets}});

    // Twelve equal stretches. Each one's end is computed like the next one's start, so there are
    // no gaps, and the values repeat 0.25, 0.5, 0.75, 1.
    Json heatmap = Json::array();
    for (int i = 0; i < 12; ++i)
        heatmap.push_back({{"start_time", i * runSeconds / 12},
                           {"end_time", (i + 1) * runSeconds / 12},
                           {"value", (i % 4 + 1) / 4.0}});
    Json automatic = Json::object();
    automatic["en"] = {{{"ext", "json3"}, {"url", run + "/captions/auto.json3?lang=en"}}};
    // The array length is fixed by the constant. One name too many does not compile, but one too
    // few leaves a null pointer that the loop below would use as a text, so change both together.
    static constexpr const char* others[captionLanguages] = {
        "ar", "bn", "cs", "da", "de", "el", "es", "fi", "fr", "he", "hi", "hu",
        "id", "it", "ja", "ko", "nl", "no", "pl", "pt", "ro", "ru", "sv", "tr"};
    // The same address as for English plus tlang, which is what the German caption route matches
    // on.
    for (const char* language : others)
        automatic[language] = {
            {{"ext", "json3"},
             {"url", run + "/captions/auto.json3?lang=en&tlang=" + std::string(language)}}};

    Json info = {
        {"id", runVideoID},
        {"title", "Kit self-test video"},
        {"channel", "Kit Channel"},
        {"uploader", "Kit Channel"},
        {"channel_id", "UCkitkitkitkitkitkitkit0"},
        {"channel_url", channelURL},
        {"duration", runSeconds},
        {"language", "en"},
        {"extractor_key", "Youtube"},
        {"webpage_url", runLink},
        {"chapters",
         {{{"start_time", 0}, {"end_time", 600}, {"title", "Opening"}},
          {{"start_time", 600}, {"end_time", 1200}, {"title", "Middle"}},
          {{"start_time", 1200}, {"end_time", runSeconds}, {"title", "Closing"}}}},
        {"heatmap", heatmap},
        {"subtitles",
         {{"en", {{{"ext", "json3"}, {"url", run + "/captions/en.json3"}, {"name", "English"}}}}}},
        {"automatic_captions", automatic},
        {"formats", formats}};
    // Both texts name times inside the sponsor stretch: 10:40 is 640 s, its start, and 10:42 is
    // 642 s.
    const Json comments = {
        {"comments",
         {{{"id", "kit-comment-1"},
           {"text", "The part at 10:40 is the sponsor read, skip it"},
           {"author", "Kit viewer"},
           {"like_count", 12}},
          {{"id", "kit-comment-2"},
           {"text", "Great test video, though the read from 10:42 runs long"},
           {"author", "Kit fan"}}}}};
    // The app resolves a main-site video by its bare id and asks for its
    // comments by its watch link; the update's trial resolves the link.
    book["links"][runVideoID] = {{"result", info}};
    // The plain result repeats the entry above, and "byOp" adds the comments for the operation of
    // that name.
    book["links"][runLink] = {{"result", info}, {"byOp", {{"comments", {{"result", comments}}}}}};

    // Builds a DASH track for the queue video. A height marks it as video; without one it is taken
    // for audio and gets the language "en" instead.
    const auto dashTrack = [&](const char* id, const char* item, const char* vcodec,
                               const char* acodec, std::optional<int> height) {
        Json track{
            {"format_id", id},
            {"url", base + "/" + media.item(item).at("path").get<std::string>() + "?itag=" + id},
            {"container", "mp4_dash"},
            {"protocol", "https"},
            {"ext", "mp4"},
            {"vcodec", vcodec},
            {"acodec", acodec},
            {"tbr", 100}};
        if (height)
            track["height"] = *height;
        else
            track["language"] = "en";
        return track;
    };
    book["links"][watchLink(queueVideoID)] = {
        {"result",
         {{"id", queueVideoID},
          {"title", "Me at the zoo"},
          {"channel", "jawed"},
          {"duration", 19},
          {"extractor_key", "Youtube"},
          {"webpage_url", watchLink(queueVideoID)},
          {"formats",
           {{{"format_id", "hls-72"},
             {"url", base + "/queue/hls_variant/video-72/index.m3u8"},
             {"manifest_url", base + "/queue/hls_variant/master.m3u8"},
             {"protocol", "m3u8_native"},
             {"ext", "mp4"},
             {"vcodec", "avc1.42c00b"},
             {"acodec", "mp4a.40.2"},
             {"height", 72}},
            // The DASH tracks a device copy is made from; the HLS master
            // stays the one that plays and downloads here.
            dashTrack("v72", "queue_dash_h264", "avc1.42c00b", "none", 72),
            dashTrack("aen", "queue_dash_aac_en", "none", "mp4a.40.2", std::nullopt)}}}}};
    // An entry the library holds is resolved by its watch link.
    const Json queue = book["links"][watchLink(queueVideoID)];
    book["links"][queueVideoID] = queue;
    // Has no duration and is marked "is_live". Its two addresses are the routes set up in
    // addMainSiteRoutes.
    book["links"][liveVideoID] = {
        {"result",
         {{"id", liveVideoID},
          {"title", "Kit news around the clock, live from the loopback desk"},
          {"channel", "Kit News"},
          {"extractor_key", "Youtube"},
          {"live_status", "is_live"},
          {"webpage_url", watchLink(liveVideoID)},
          {"formats",
           {{{"format_id", "hls-90"},
             {"url", base + "/live/hls_variant/index.m3u8"},
             {"manifest_url", base + "/live/hls_variant/master.m3u8"},
             {"protocol", "m3u8_native"},
             {"ext", "mp4"},
             {"vcodec", "avc1.42c00c"},
             {"acodec", "mp4a.40.2"},
             {"height", 90}}}}}}};

    // Copied out before the next key is added: ordered_json keeps its members in a vector, so
    // adding one can move the others and leave a reference to this entry dangling. The queue entry
    // above is handled the same way.
    const Json live = book["links"][liveVideoID];
    book["links"][watchLink(liveVideoID)] = live;
    Json prefixes = Json::object();
    prefixes[siteOrigin + "/results?search_query=viking"] = {
        {"result",
         {{"title", "viking history"}, {"entries", searchEntries("kitLongVid", 5, 1300)}}}};
    // The one hit carries the live video's id, so opening it leads to the entry stored above.
    prefixes[siteOrigin + "/results?search_query=news"] = {
        {"result",
         {{"title", "news"},
          {"entries",
           {{{"id", liveVideoID},
             {"title", "Kit news around the clock, live from the loopback desk"},
             {"channel", "Kit News"},
             {"live_status", "is_live"}}}}}}};
    // The key is the same text as the run video's channel_url, so the link from the video to its
    // channel finds this list.
    prefixes[channelURL] = {{"result",
                             {{"title", "Kit Channel - Videos"},
                              {"channel", "Kit Channel"},
                              {"entries", searchEntries("kitChanVid", 5, 100)}}}};
    // Set as a whole, so it replaces any prefixes the starting catalogue has, whereas "links" was
    // added to entry by entry.
    book["linkPrefixes"] = prefixes;
    return book;
}

// Replaces the whole file, so a caller that wants to change one entry should start from
// catalogue(), alter it and pass everything back.
void SelfTestKit::writeCatalogue(const nlohmann::ordered_json& catalogue) const {
    writeJson(engineDir / "catalogue.json", catalogue);
}

std::vector<std::string> SelfTestKit::environment() const {
    const std::string trap = trap_->baseUrl();
    // The services get loopback addresses. "/skip" is also the start of skipSegmentsPath(), and
    // the two have to change together.
    std::vector<std::string> settings = {
        "ORVANE_SELFTEST_FIXTURES=" + fixtureTable_.string(),
        "ORVANE_SKIP_SEGMENT_SERVICE=" + server.baseUrl() + "/skip",
        "ORVANE_THUMBNAIL_BASE=" + server.baseUrl() + "/thumbnails",
        "ORVANE_ENGINE_DIR=" + engineDir.string(),
        "no_proxy=127.0.0.1,localhost",
        "NO_PROXY=127.0.0.1,localhost"};
    // Programs differ in whether they read the lower-case or the upper-case names, so both are
    // set. The no_proxy entries above keep loopback requests away from the trap, which would
    // otherwise receive them too.
    for (const char* name :
         {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        settings.push_back(std::string(name) + "=" + trap);
    const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    settings.push_back("QTWEBENGINE_CHROMIUM_FLAGS=" + std::string(flags ? flags : "") +
                       " \"--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1\"");
    return settings;
}

// Used to register the route as well, so the served path and the one reported here cannot drift
// apart.
std::string SelfTestKit::skipSegmentsPath() const {
    return "/skip/api/skipSegments/" + hashPrefix(runVideoID);
}

// Empty as long as no request was sent through the proxy settings.
std::vector<RecordedRequest> SelfTestKit::trapped() const {
    return trap_->requests();
}

} // namespace orvane::fixtures
