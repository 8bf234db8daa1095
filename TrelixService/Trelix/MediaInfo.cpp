/*
 * Turns ffprobe's JSON report into a MediaInfo. The reply is first brought to one JSON object,
 * from a dictionary or from bytes, then split into a format, streams and chapters, each filled by
 * its own reading function. Those share the small readers at the top, which take a possibly null
 * member pointer and give an absent or empty result for a value they cannot use, so a bad field
 * does not fail the probe.
 */
#include "Trelix/MediaInfo.h"

#include "Linkwell/Object.h"
#include "Trelix/DecimalText.h"
#include "Trelix/FFmpegError.h"
#include "TrelixServiceFramework/JSONValues.h"

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

namespace trelix {
namespace {

using json = nlohmann::json;
using json_values::member;

// A JSON number, true and false counting as 1 and 0.
std::optional<double> numberValue(const json& value) {
    // Booleans need their own test because is_number() is false for them.
    if (value.is_boolean())
        return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_number())
        return value.get<double>();
    return std::nullopt;
}

std::optional<std::string> readText(const json* value) {
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::int64_t> readInteger(const json* value) {
    if (!value)
        return std::nullopt;
    if (value->is_boolean())
        return value->get<bool>() ? 1 : 0;
    // Truncation goes towards zero: 1920.9 becomes 1920 and -1.5 becomes -1.
    if (value->is_number_float()) // ffprobe's integers may carry a fraction: drop it
        return json_values::integer(json(std::trunc(value->get<double>())));
    if (value->is_number())
        return json_values::integer(*value);
    // ffprobe prints several integers, such as size and bit_rate, as strings.
    if (value->is_string())
        return decimal_text::readInteger(value->get_ref<const std::string&>());
    return std::nullopt;
}

// The non-empty pieces of text between separators.
std::vector<std::string_view> pieces(std::string_view text, char separator) {
    // The views point into the caller's text, which must outlive them. Empty pieces vanish, so
    // "30000//1001" still gives two.
    std::vector<std::string_view> result;
    while (!text.empty()) {
        auto at = text.find(separator);
        auto piece = text.substr(0, at);
        if (!piece.empty())
            result.push_back(piece);
        if (at == std::string_view::npos)
            break;
        text.remove_prefix(at + 1);
    }
    return result;
}

// Plain seconds, or sexagesimal text: 1:02:03.5 is 3723.5 and 02:03 is 123.
std::optional<double> readSeconds(const json* value) {
    if (!value)
        return std::nullopt;
    if (auto number = numberValue(*value))
        return number;
    if (!value->is_string())
        return std::nullopt;
    const auto& textValue = value->get_ref<const std::string&>();
    // Plain decimals such as "12.5" end here; only text that is not one number is split at colons.
    if (auto whole = decimal_text::readDouble(textValue))
        return whole;
    const auto fields = pieces(textValue, ':');
    // At most hours, minutes and seconds are accepted; text without pieces, such as ":", has no
    // value.
    if (fields.empty() || fields.size() > 3)
        return std::nullopt;
    double result = 0;
    for (auto piece : fields) {
        auto part = decimal_text::readDouble(piece);
        if (!part)
            return std::nullopt;
        // Each field shifts the earlier ones up by sixty: 1:02:03.5 goes 1, 62, 3723.5. Fields may
        // exceed 59, so 0:90 gives 90.
        result = result * 60 + *part;
    }
    return result;
}

// "30000/1001" or "25"; a JSON number is no rate.
std::optional<double> readRate(const json* value) {
    if (!value || !value->is_string())
        return std::nullopt;
    const auto& textValue = value->get_ref<const std::string&>();
    const auto terms = pieces(textValue, '/');
    if (terms.size() == 2) {
        auto numerator = decimal_text::readDouble(terms[0]);
        auto denominator = decimal_text::readDouble(terms[1]);
        // A zero denominator, as in ffprobe's "0/0", is not divided; the whole text is then tried
        // as one number.
        if (numerator && denominator && *denominator != 0)
            return *numerator / *denominator;
    }
    return decimal_text::readDouble(textValue);
}

std::map<std::string, std::string> readTags(const json* value) {
    std::map<std::string, std::string> result;
    if (!value || !value->is_object())
        return result;
    // Strings, booleans and numbers become text; nulls, arrays and objects are left out.
    for (const auto& [key, item] : value->items()) {
        if (item.is_string()) {
            result[key] = item.get<std::string>();
        } else if (item.is_boolean()) {
            result[key] = std::string(1, item.get<bool>() ? '1' : '0');
        } else if (item.is_number_integer() || item.is_number_unsigned()) {
            result[key] = item.dump();
        } else if (item.is_number_float()) {
            double d = item.get<double>();
            // Whole floats print without a fraction, so 3.0 becomes "3" while 2.5 stays "2.5".
            // Below the limit a double holds every integer exactly and the cast fits in 64 bits.
            if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e15)
                result[key] = decimal_text::integer(static_cast<std::int64_t>(d));
            else
                result[key] = item.dump();
        }
    }
    return result;
}

std::optional<Bitrate> readBitrate(const json* value) {
    // Text such as "128000" works too, through readInteger; an unreadable value stays absent
    // rather than becoming zero.
    auto bits = readInteger(value);
    if (!bits)
        return std::nullopt;
    return Bitrate(*bits);
}

// The order must match MediaStream::Kind, since rawValue and kindNamed cast between index and enum
// value.
constexpr std::array<std::string_view, 6> kindWords = {"video", "audio",      "subtitle",
                                                       "data",  "attachment", "unknown"};

// A list of objects, or nothing when the value is anything else or holds
// anything but objects.
template <class Record> std::vector<Record> records(const json* value) {
    std::vector<Record> list;
    if (!value || !value->is_array())
        return list;
    // One item that is not an object empties the whole list, so the check runs before any reading:
    // [{}, 5] gives no records.
    for (const auto& item : *value)
        if (!item.is_object())
            return {};
    for (const auto& item : *value)
        list.push_back(Record::reading(item));
    return list;
}

} // namespace

MediaFormat MediaFormat::reading(const json& object) {
    MediaFormat format;
    // The name falls back to empty text and the tags to an empty map; the other fields stay
    // absent, which keeps a missing size apart from a size of 0.
    format.formatName_ = readText(member(object, "format_name")).value_or("");
    format.formatLongName_ = readText(member(object, "format_long_name"));
    format.duration_ = readSeconds(member(object, "duration"));
    format.size_ = readInteger(member(object, "size"));
    format.bitrate_ = readBitrate(member(object, "bit_rate"));
    format.tags_ = readTags(member(object, "tags"));
    return format;
}

std::string_view MediaStream::rawValue(Kind kind) {
    return kindWords[static_cast<std::size_t>(kind)];
}

std::optional<MediaStream::Kind> MediaStream::kindNamed(std::string_view word) {
    for (std::size_t i = 0; i < kindWords.size(); ++i)
        if (kindWords[i] == word)
            return static_cast<Kind>(i);
    return std::nullopt;
}

bool MediaStream::isHighDynamicRange() const {
    // An absent transfer equals neither word, so the answer is then false.
    return colorTransfer_ == "smpte2084" || colorTransfer_ == "arib-std-b67";
}

std::optional<FrameSize> MediaStream::frameSize() const {
    if (!width_ || !height_)
        return std::nullopt;
    return FrameSize{*width_, *height_};
}

MediaStream MediaStream::reading(const json& object) {
    MediaStream stream;
    stream.index_ = readInteger(member(object, "index")).value_or(0);
    // A missing, non-text or unlisted codec_type ends as unknown, so the stream is still kept.
    stream.kind_ =
        kindNamed(readText(member(object, "codec_type")).value_or("")).value_or(Kind::unknown);
    stream.codecName_ = readText(member(object, "codec_name"));
    stream.codecLongName_ = readText(member(object, "codec_long_name"));
    stream.width_ = readInteger(member(object, "width"));
    stream.height_ = readInteger(member(object, "height"));
    stream.frameRate_ = readRate(member(object, "r_frame_rate"));
    stream.sampleRate_ = readInteger(member(object, "sample_rate"));
    stream.channels_ = readInteger(member(object, "channels"));
    stream.duration_ = readSeconds(member(object, "duration"));
    stream.bitrate_ = readBitrate(member(object, "bit_rate"));
    stream.colorSpace_ = readText(member(object, "color_space"));
    stream.colorPrimaries_ = readText(member(object, "color_primaries"));
    stream.colorTransfer_ = readText(member(object, "color_transfer"));
    stream.colorRange_ = readText(member(object, "color_range"));
    stream.tags_ = readTags(member(object, "tags"));
    return stream;
}

std::optional<std::string> MediaChapter::title() const {
    auto it = tags_.find("title");
    if (it == tags_.end())
        return std::nullopt;
    return it->second;
}

MediaChapter MediaChapter::reading(const json& object) {
    MediaChapter chapter;
    chapter.id_ = readInteger(member(object, "id")).value_or(0);
    // Times come from the fields in seconds, not from ffprobe's integer "start" and "end", which
    // count time base units.
    chapter.start_ = readSeconds(member(object, "start_time"));
    chapter.end_ = readSeconds(member(object, "end_time"));
    chapter.tags_ = readTags(member(object, "tags"));
    return chapter;
}

MediaInfo MediaInfo::reading(const linkwell::Object& response, const std::vector<LogMessage>&) {
    // Stays empty for any other reply type and for bytes that do not parse, so the one check below
    // handles both.
    std::optional<json> report;
    if (response.asDictionary()) {
        report = response.toJSON();
    } else if (const auto* bytes = response.asData()) {
        auto parsed = json::parse(bytes->begin(), bytes->end(), nullptr, false);
        if (!parsed.is_discarded())
            report = std::move(parsed);
    }
    if (!report || !report->is_object())
        throw FFmpegError::unexpectedResponse("expected ffprobe JSON, got Optional<Any>");
    return reading(*report);
}

MediaInfo MediaInfo::reading(const json& report) {
    if (!report.is_object())
        throw FFmpegError::unexpectedResponse("expected ffprobe JSON, got Optional<Any>");
    MediaInfo info;
    // A format that is not an object is ignored, yet an empty object still counts as a format and
    // passes the check below.
    if (const auto* format = member(report, "format"); format && format->is_object())
        info.format_ = MediaFormat::reading(*format);
    info.streams_ = records<MediaStream>(member(report, "streams"));
    info.chapters_ = records<MediaChapter>(member(report, "chapters"));
    // Lists emptied by a bad item count as missing here too.
    if (!info.format_ && info.streams_.empty() && info.chapters_.empty())
        throw FFmpegError::unexpectedResponse(
            "ffprobe returned neither format, streams nor chapters");
    return info;
}

std::optional<double> MediaInfo::duration() const {
    // A format without a duration falls through to the streams: 10.0 and 12.5 give 12.5, and
    // streams without durations give nothing.
    if (format_ && format_->duration())
        return format_->duration();
    std::optional<double> longest;
    for (const auto& stream : streams_)
        if (stream.duration() && (!longest || *stream.duration() > *longest))
            longest = stream.duration();
    return longest;
}

std::vector<MediaStream> MediaInfo::videoStreams() const {
    // Holds copies in report order, so the result stays valid after the MediaInfo is gone.
    std::vector<MediaStream> list;
    for (const auto& stream : streams_)
        if (stream.kind() == MediaStream::Kind::video)
            list.push_back(stream);
    return list;
}

std::vector<MediaStream> MediaInfo::audioStreams() const {
    std::vector<MediaStream> list;
    for (const auto& stream : streams_)
        if (stream.kind() == MediaStream::Kind::audio)
            list.push_back(stream);
    return list;
}

} // namespace trelix
