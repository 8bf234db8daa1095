/*
 * Runs the media generator script and serves lookups in the manifest it leaves behind. get() calls
 * generateOnce() for the folder, builds the one shared object from it and returns that same object
 * from then on; item() and path() then read the parsed manifest.
 */
#include "MediaFixtures.h"

#include "ChildProcess.h"
#include "FixturePaths.h"

#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace orvane::fixtures {

namespace {

// The folder is taken from the last output line, so the script may print others before it:
// "working\nMEDIA /tmp/m\n" gives "/tmp/m". Empty output fails the prefix check and throws.
std::filesystem::path generateOnce() {
    const auto result =
        runCommand({pythonInterpreter().string(), (fixturesDir() / "make_media.py").string(),
                    "--cache", mediaCacheDir().string()});
    constexpr std::string_view prefix = "MEDIA ";
    std::string_view output = result.output;
    while (!output.empty() && output.back() == '\n')
        output.remove_suffix(1);
    const auto lineStart = output.rfind('\n');
    const std::string_view last =
        lineStart == std::string_view::npos ? output : output.substr(lineStart + 1);
    if (result.exitCode != 0 || last.substr(0, prefix.size()) != prefix)
        throw std::runtime_error("make_media.py failed (exit status " +
                                 std::to_string(result.exitCode) + "); see its message above");
    return std::filesystem::path(last.substr(prefix.size()));
}

} // namespace

const MediaFixtures& MediaFixtures::get() {
    static std::mutex mutex;
    static std::optional<MediaFixtures> media;
    std::lock_guard lock(mutex);
    // If generating or loading throws, the optional stays empty, which is why the next call starts
    // over.
    if (!media)
        media.emplace(generateOnce());
    return *media;
}

MediaFixtures::MediaFixtures(std::filesystem::path dir) : dir_(std::move(dir)) {
    std::ifstream in(dir_ / "manifest.json");
    if (!in)
        throw std::runtime_error("no media manifest in " + dir_.string());
    manifest_ = nlohmann::json::parse(in, nullptr, false);
    // Checked once here so that the lookups can rely on "items" being an object.
    if (!manifest_.is_object() || !manifest_.contains("items") || !manifest_["items"].is_object())
        throw std::runtime_error("unreadable media manifest in " + dir_.string());
}

bool MediaFixtures::has(std::string_view item) const {
    return manifest_.at("items").contains(std::string(item));
}

// The reference points into the manifest and lives only as long as this object.
const nlohmann::json& MediaFixtures::item(std::string_view item) const {
    const auto& items = manifest_.at("items");
    const auto it = items.find(std::string(item));
    if (it == items.end())
        throw std::out_of_range("no media item " + std::string(item));
    return *it;
}

std::filesystem::path MediaFixtures::path(std::string_view item) const {
    // The parameter hides the method of the same name, hence this->.
    return dir_ / this->item(item).at("path").get<std::string>();
}

} // namespace orvane::fixtures
