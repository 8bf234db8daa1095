// What a probe of a media file returns: the container's format, its streams
// and its chapters, read from ffprobe's JSON report. Values of the wrong kind
// leave a field absent; they never fail the probe.
#pragma once

#include "Trelix/Bitrate.h"
#include "Trelix/ColorProperties.h"
#include "Trelix/FrameSize.h"
#include "Trelix/LogMessage.h"

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linkwell {
class Object;
}

namespace trelix {

class MediaFormat {
public:
    // Empty when the report names none.
    const std::string& formatName() const { return formatName_; }
    const std::optional<std::string>& formatLongName() const { return formatLongName_; }
    const std::optional<double>& duration() const { return duration_; } // seconds
    const std::optional<std::int64_t>& size() const { return size_; }   // bytes
    const std::optional<Bitrate>& bitrate() const { return bitrate_; }
    const std::map<std::string, std::string>& tags() const { return tags_; }

    static MediaFormat reading(const nlohmann::json& object);

private:
    std::string formatName_;
    std::optional<std::string> formatLongName_;
    std::optional<double> duration_;
    std::optional<std::int64_t> size_;
    std::optional<Bitrate> bitrate_;
    std::map<std::string, std::string> tags_;
};

class MediaStream {
public:
    enum class Kind { video, audio, subtitle, data, attachment, unknown };
    static std::string_view rawValue(Kind kind);
    // Exactly the six words, case-sensitive.
    static std::optional<Kind> kindNamed(std::string_view word);

    std::int64_t index() const { return index_; } // 0 when missing
    Kind kind() const { return kind_; }
    const std::optional<std::string>& codecName() const { return codecName_; }
    const std::optional<std::string>& codecLongName() const { return codecLongName_; }
    const std::optional<std::int64_t>& width() const { return width_; }
    const std::optional<std::int64_t>& height() const { return height_; }
    const std::optional<double>& frameRate() const { return frameRate_; }
    const std::optional<std::int64_t>& sampleRate() const { return sampleRate_; }
    const std::optional<std::int64_t>& channels() const { return channels_; }
    const std::optional<double>& duration() const { return duration_; }
    const std::optional<Bitrate>& bitrate() const { return bitrate_; }
    const std::optional<std::string>& colorSpace() const { return colorSpace_; }
    const std::optional<std::string>& colorPrimaries() const { return colorPrimaries_; }
    const std::optional<std::string>& colorTransfer() const { return colorTransfer_; }
    const std::optional<std::string>& colorRange() const { return colorRange_; }
    const std::map<std::string, std::string>& tags() const { return tags_; }

    ColorProperties colorProperties() const { return ColorProperties::matching(*this); }
    // PQ ("smpte2084") or HLG ("arib-std-b67") transfer.
    bool isHighDynamicRange() const;
    // Width by height when both are present.
    std::optional<FrameSize> frameSize() const;

    static MediaStream reading(const nlohmann::json& object);

private:
    std::int64_t index_ = 0;
    Kind kind_ = Kind::unknown;
    std::optional<std::string> codecName_;
    std::optional<std::string> codecLongName_;
    std::optional<std::int64_t> width_;
    std::optional<std::int64_t> height_;
    std::optional<double> frameRate_;
    std::optional<std::int64_t> sampleRate_;
    std::optional<std::int64_t> channels_;
    std::optional<double> duration_;
    std::optional<Bitrate> bitrate_;
    std::optional<std::string> colorSpace_;
    std::optional<std::string> colorPrimaries_;
    std::optional<std::string> colorTransfer_;
    std::optional<std::string> colorRange_;
    std::map<std::string, std::string> tags_;
};

class MediaChapter {
public:
    std::int64_t id() const { return id_; } // 0 when missing
    const std::optional<double>& start() const { return start_; }
    const std::optional<double>& end() const { return end_; }
    const std::map<std::string, std::string>& tags() const { return tags_; }
    // The "title" tag.
    std::optional<std::string> title() const;

    static MediaChapter reading(const nlohmann::json& object);

private:
    std::int64_t id_ = 0;
    std::optional<double> start_;
    std::optional<double> end_;
    std::map<std::string, std::string> tags_;
};

class MediaInfo {
public:
    using Format = MediaFormat;
    using Stream = MediaStream;
    using Chapter = MediaChapter;

    // From a probe job's reply: a JSON object (as property-list objects), or
    // bytes holding one. Throws FFmpegError::unexpectedResponse for anything
    // else, or for a report with neither format, streams nor chapters. The
    // log is accepted and not consulted.
    static MediaInfo reading(const linkwell::Object& response, const std::vector<LogMessage>& log);
    // The same from parsed JSON.
    static MediaInfo reading(const nlohmann::json& report);

    const std::optional<MediaFormat>& format() const { return format_; }
    const std::vector<MediaStream>& streams() const { return streams_; }
    const std::vector<MediaChapter>& chapters() const { return chapters_; }

    // The format's duration, else the longest stream's.
    std::optional<double> duration() const;
    std::vector<MediaStream> videoStreams() const;
    std::vector<MediaStream> audioStreams() const;

private:
    std::optional<MediaFormat> format_;
    std::vector<MediaStream> streams_;
    std::vector<MediaChapter> chapters_;
};

} // namespace trelix
