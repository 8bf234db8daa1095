/*
 * Converts a progress report to a line of text, to and from JSON, and to and from a keyed archive.
 * The two readers differ: fromJSON rejects the whole report over one missing or mistyped required
 * value, while decode puts zero or false for a missing one. Optional values that are absent are
 * left out of the JSON but archived as nil objects. A new field has to be added to both writers,
 * both readers and operator==, or it is lost or ignored on one of these paths.
 */
#include "TrelixServiceFramework/FFmpegProgress.h"

#include "TrelixServiceFramework/JSONValues.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace trelix {
namespace {

// value with a fixed number of decimals, as "%.Nf" writes it in the C locale:
// the text is the same whatever locale the process runs in.
std::string fixed(double value, int decimals) {
    char buffer[400]; // room for the largest double written out in full
    // The longest result with two decimals has a sign, 309 digits, the point and 2 digits: 313
    // characters, which fits.
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return "?";
    // to_chars writes no terminating zero, so the length must come from end.
    return std::string(buffer, end);
}

} // namespace

// Frame 120 at 29.97 fps with an outTime of 4.004 reads "frame 120, 30.0 fps, 4.00s". Absent
// values and a dropped count of zero are left out; quality and speed are not shown at all.
std::string FFmpegProgress::description() const {
    std::string text = "frame " + std::to_string(frame);
    text += ", " + fixed(fps, 1) + " fps";
    if (outTime)
        text += ", " + fixed(*outTime, 2) + "s";
    if (bitrate)
        text += ", " + fixed(*bitrate, 1) + " kbits/s";
    if (totalSize)
        text += ", " + std::to_string(*totalSize) + " bytes";
    if (droppedFrames > 0)
        text += ", " + std::to_string(droppedFrames) + " dropped";
    if (finished)
        text += ", finished";
    return text;
}

nlohmann::json FFmpegProgress::toJSON() const {
    nlohmann::json value{{"frame", frame},
                         {"fps", fps},
                         {"input", input},
                         {"stream", stream},
                         {"quality", quality},
                         {"duplicateFrames", duplicateFrames},
                         {"droppedFrames", droppedFrames},
                         {"finished", finished}};
    // From here on a key is written only when its value is present; fromJSON reads a missing key
    // as absent.
    if (bitrate)
        value["bitrate"] = *bitrate;
    if (totalSize)
        value["totalSize"] = *totalSize;
    if (outTime)
        value["outTime"] = *outTime;
    if (speed)
        value["speed"] = *speed;
    return value;
}

// Fills a local report and returns it only after all checks pass, so a caller never sees a
// half-read one.
std::optional<FFmpegProgress> FFmpegProgress::fromJSON(const nlohmann::json& value) {
    using namespace json_values;
    if (!value.is_object())
        return std::nullopt;
    FFmpegProgress progress;
    // Reports whether the key held a usable integer and sets the field only then, which lets the
    // calls be chained with && below.
    auto requiredInteger = [&](const char* key, std::int64_t& field) {
        const auto* m = member(value, key);
        auto v = m ? integer(*m) : std::nullopt;
        if (v)
            field = *v;
        return v.has_value();
    };
    auto requiredNumber = [&](const char* key, double& field) {
        const auto* m = member(value, key);
        auto v = m ? number(*m) : std::nullopt;
        if (v)
            field = *v;
        return v.has_value();
    };
    // Absent and null both mean absent; any other non-number fails.
    auto optionalNumber = [&](const char* key, std::optional<double>& field) {
        const auto* m = member(value, key);
        if (!m || m->is_null())
            return true;
        field = number(*m);
        return field.has_value();
    };
    // Looked up ahead of the chain because it is used again after it. The chain tests the pointer
    // before is_boolean, and get<bool> runs only once both have passed.
    const auto* finished = member(value, "finished");
    bool ok =
        requiredInteger("frame", progress.frame) && requiredNumber("fps", progress.fps) &&
        requiredInteger("input", progress.input) && requiredInteger("stream", progress.stream) &&
        requiredNumber("quality", progress.quality) &&
        requiredInteger("duplicateFrames", progress.duplicateFrames) &&
        requiredInteger("droppedFrames", progress.droppedFrames) && finished &&
        finished->is_boolean() && optionalNumber("bitrate", progress.bitrate) &&
        optionalNumber("outTime", progress.outTime) && optionalNumber("speed", progress.speed);
    if (!ok)
        return std::nullopt;
    progress.finished = finished->get<bool>();
    // Kept out of the chain because the optional helper reads doubles and this is an integer.
    // Missing or null means absent; any other value that is not an integer rejects the report.
    if (const auto* size = member(value, "totalSize"); size && !size->is_null()) {
        progress.totalSize = integer(*size);
        if (!progress.totalSize)
            return std::nullopt;
    }
    return progress;
}

const linkwell::WireClass& FFmpegProgress::codingClass() {
    // Built on the first call, which C++ makes safe across threads; each later call returns the
    // same object.
    static const linkwell::WireClass instance(
        "TrelixServiceFramework.FFmpegProgress", [](const linkwell::KeyedUnarchiver& unarchiver) {
            return std::make_shared<const FFmpegProgress>(decode(unarchiver));
        });
    return instance;
}

// Keys and kinds must agree with decode, which looks the values up by the same names.
void FFmpegProgress::encode(linkwell::KeyedArchiver& archiver) const {
    using linkwell::Object;
    archiver.encodeInteger("frame", frame);
    archiver.encodeDouble("fps", fps);
    archiver.encodeInteger("input", input);
    archiver.encodeInteger("stream", stream);
    archiver.encodeDouble("quality", quality);
    // Optional values travel as objects because a plain double or integer has no way to say
    // "absent"; a 0 would read back as a real measurement.
    archiver.encodeObject("bitrate", bitrate ? Object::real(*bitrate) : Object());
    archiver.encodeObject("totalSize", totalSize ? Object::integer(*totalSize) : Object());
    archiver.encodeObject("outTime", outTime ? Object::real(*outTime) : Object());
    archiver.encodeInteger("duplicateFrames", duplicateFrames);
    archiver.encodeInteger("droppedFrames", droppedFrames);
    archiver.encodeObject("speed", speed ? Object::real(*speed) : Object());
    archiver.encodeBool("finished", finished);
}

FFmpegProgress FFmpegProgress::decode(const linkwell::KeyedUnarchiver& unarchiver) {
    // Restricts the optional values to number objects.
    linkwell::ClassSet numbers{&linkwell::WireClass::number()};
    auto optionalNumber = [&](const char* key) {
        auto object = unarchiver.decodeObject(key, numbers);
        // A boolean can also arrive as a number object, so the class set alone does not exclude
        // it. It is read as absent instead of becoming 1 or 0.
        return object.isBooleanNumber() ? std::nullopt : object.asReal();
    };
    FFmpegProgress progress;
    // A missing count becomes 0 here, where fromJSON would refuse the report.
    progress.frame = unarchiver.decodeInteger("frame").value_or(0);
    progress.fps = unarchiver.decodeDouble("fps").value_or(0);
    progress.input = unarchiver.decodeInteger("input").value_or(0);
    progress.stream = unarchiver.decodeInteger("stream").value_or(0);
    progress.quality = unarchiver.decodeDouble("quality").value_or(0);
    progress.bitrate = optionalNumber("bitrate");
    auto size = unarchiver.decodeObject("totalSize", numbers);
    // The same boolean rule as in optionalNumber, but read as an integer.
    progress.totalSize = size.isBooleanNumber() ? std::nullopt : size.asInteger();
    progress.outTime = optionalNumber("outTime");
    progress.duplicateFrames = unarchiver.decodeInteger("duplicateFrames").value_or(0);
    progress.droppedFrames = unarchiver.decodeInteger("droppedFrames").value_or(0);
    progress.speed = optionalNumber("speed");
    progress.finished = unarchiver.decodeBool("finished").value_or(false);
    return progress;
}

// Doubles are compared exactly, without tolerance, so a report holding a NaN is not equal even to
// itself. An absent optional equals only another absent one: no bitrate differs from a bitrate of
// 0.
bool FFmpegProgress::operator==(const FFmpegProgress& o) const {
    return frame == o.frame && fps == o.fps && input == o.input && stream == o.stream &&
           quality == o.quality && bitrate == o.bitrate && totalSize == o.totalSize &&
           outTime == o.outTime && duplicateFrames == o.duplicateFrames &&
           droppedFrames == o.droppedFrames && speed == o.speed && finished == o.finished;
}

} // namespace trelix
