// The media that make_media.py generates with ffmpeg (MP4, DASH tracks with a
// segment index, an HLS set, captions), made once per build tree and shared
// by every test process.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>

namespace orvane::fixtures {

class MediaFixtures {
public:
    // The finished set, generated on first use under a lock (tests run in
    // parallel) and cached in mediaCacheDir(). Throws std::runtime_error when
    // generation fails; a later call tries again.
    static const MediaFixtures& get();

    // Reads the set in dir (a folder that holds manifest.json).
    explicit MediaFixtures(std::filesystem::path dir);

    const std::filesystem::path& dir() const { return dir_; }
    const nlohmann::json& manifest() const { return manifest_; }

    // Items by their manifest name, e.g. "progressive", "dash_video_h264_180",
    // "dash_audio_aac_en", "hls_master", "vtt". Optional ones (AV1, Opus) are
    // absent when ffmpeg here cannot make them.
    bool has(std::string_view item) const;
    const nlohmann::json& item(std::string_view item) const; // throws when absent
    std::filesystem::path path(std::string_view item) const; // absolute

private:
    std::filesystem::path dir_;
    nlohmann::json manifest_;
};

} // namespace orvane::fixtures
