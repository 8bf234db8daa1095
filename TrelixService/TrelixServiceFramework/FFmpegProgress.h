// One progress snapshot of a running job, as the task reports it and the
// service forwards it to the client. The holder may change the fields.
#pragma once

#include "Linkwell/Coding.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace trelix {

class FFmpegProgress : public linkwell::Codable {
public:
    std::int64_t frame = 0;                // frames written so far
    double fps = 0;                        // processing rate, frames per second
    std::int64_t input = 0;                // first index of the per-stream quality entry
    std::int64_t stream = 0;               // second index of that entry
    double quality = 0;                    // that entry's quality value
    std::optional<double> bitrate;         // output kbit/s
    std::optional<std::int64_t> totalSize; // bytes written so far
    std::optional<double> outTime;         // seconds of output written so far
    std::int64_t duplicateFrames = 0;
    std::int64_t droppedFrames = 0;
    std::optional<double> speed; // multiple of real time
    bool finished = false;       // true in the last report of a run

    // "frame 120, 30.0 fps, 4.00s, 512000 bytes", with the optional parts
    // only when present (dropped frames only when above 0, "finished" last).
    std::string description() const;

    // JSON: the optional members are left out while absent; reading, a
    // missing member or null gives absent, a value of the wrong type fails.
    nlohmann::json toJSON() const;
    static std::optional<FFmpegProgress> fromJSON(const nlohmann::json& value);

    // Keyed coding; decoding never fails (missing values take 0, false or
    // absent).
    static const linkwell::WireClass& codingClass();
    const linkwell::WireClass& wireClass() const override { return codingClass(); }
    void encode(linkwell::KeyedArchiver& archiver) const override;
    static FFmpegProgress decode(const linkwell::KeyedUnarchiver& unarchiver);

    bool operator==(const FFmpegProgress& other) const;
};

} // namespace trelix
