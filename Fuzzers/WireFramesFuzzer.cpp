// What a task writes on its standard output and standard error, as the
// service reads it: length-prefixed frames, each a JSON payload that is the
// job's result, its version record, a progress snapshot or a log line. What
// the service makes of a frame goes on to the client over the wire, so it
// must survive the wire's archive unchanged.
#include "FuzzCheck.h"
#include "Linkwell/Coding.h"
#include "Linkwell/Object.h"
#include "Support/EmptyJSON.h"
#include "Support/FrameReader.h"
#include "Support/PipeFraming.h"
#include "TrelixServiceFramework/FFmpegProgress.h"
#include "TrelixServiceFramework/FFmpegStatus.h"
#include "TrelixServiceFramework/FFmpegVersion.h"
#include "TrelixServiceFramework/TrelixInterfaces.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using linkwell::ClassSet;
using linkwell::Object;
using nlohmann::json;
using orvane::fuzz::require;
using trelix::TrelixInterfaces;

namespace {

// The classes the client accepts for a job's result and for status messages.
struct WireClasses {
    ClassSet result;
    ClassSet progress;
    ClassSet status;

    static const WireClasses& get() {
        static const WireClasses classes = [] {
            const linkwell::Interface invoke = TrelixInterfaces::invoke();
            const linkwell::Interface status = TrelixInterfaces::status();
            return WireClasses{
                invoke.classes(TrelixInterfaces::invokeSelector(), 0, true),
                status.classes(TrelixInterfaces::progressSelector, 0, false),
                status.classes(TrelixInterfaces::statusSelector, 0, false),
            };
        }();
        return classes;
    }
};

// Sends object across the wire and gives what the receiver decodes; none
// when the object is one the wire refuses to carry (nested too deeply).
std::optional<Object> acrossTheWire(const Object& object, const ClassSet& allowed) {
    linkwell::DescriptorTable descriptors;
    json archived;
    try {
        archived = linkwell::archive(object, descriptors);
    } catch (const linkwell::EncodingError&) {
        return std::nullopt;
    }
    const json sent = json::parse(archived.dump(-1, ' ', false, json::error_handler_t::replace));
    try {
        return linkwell::unarchive(sent, allowed, descriptors);
    } catch (const linkwell::DecodingError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        require(false, "what the service sends, the client decodes");
    }
    return std::nullopt;
}

template <class Record> void forward(const Record& record, const ClassSet& allowed) {
    const auto received =
        acrossTheWire(Object::custom(std::make_shared<const Record>(record)), allowed);
    if (!received)
        return;
    const auto decoded = received->template as<Record>();
    require(decoded != nullptr, "a record arrives as its own class");
    require(*decoded == record, "a record arrives unchanged");
}

// The task's standard output: its result, or its version record.
void resultFrame(const std::string& frame) {
    const json parsed = json::parse(frame, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return;
    if (const auto it = parsed.find("version"); it != parsed.end() && !it->is_null()) {
        if (const auto version = trelix::FFmpegVersion::fromJSON(*it))
            forward(*version, WireClasses::get().result);
        return;
    }
    if (trelix::isEmptyJSON(frame))
        return;
    const Object result = Object::fromJSON(parsed);
    if (const auto received = acrossTheWire(result, WireClasses::get().result))
        require(*received == result, "a result arrives unchanged");
}

// The task's standard error: progress snapshots and log lines.
void statusFrame(const std::string& frame) {
    const json parsed = json::parse(frame, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return;
    if (const auto it = parsed.find("progress"); it != parsed.end() && !it->is_null()) {
        if (const auto progress = trelix::FFmpegProgress::fromJSON(*it)) {
            (void)progress->description();
            forward(*progress, WireClasses::get().progress);
        }
    }
    if (const auto it = parsed.find("status"); it != parsed.end() && !it->is_null())
        if (const auto status = trelix::FFmpegStatus::fromJSON(*it))
            forward(*status, WireClasses::get().status);
}

// The frames of bytes, arriving in two reads split at cut; none once the
// stream has lost its framing.
std::optional<std::vector<std::string>> framesOf(std::string_view bytes, std::size_t cut,
                                                 std::string& left) {
    trelix::FrameReader reader;
    std::vector<std::string> frames;
    try {
        for (const std::string_view piece : {bytes.substr(0, cut), bytes.substr(cut)}) {
            reader.append(piece);
            for (std::string& frame : reader.drain())
                frames.push_back(std::move(frame));
        }
    } catch (const trelix::FrameReader::Desynchronised&) {
        return std::nullopt;
    }
    left = reader.buffer;
    return frames;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string left;
    const auto frames = framesOf(bytes, size, left);
    // However the pipe hands the bytes over, the frames are the same.
    std::string leftAfterSplit;
    const auto framesAfterSplit = framesOf(bytes, size / 2, leftAfterSplit);
    require(frames.has_value() == framesAfterSplit.has_value() &&
                (!frames || (*frames == *framesAfterSplit && left == leftAfterSplit)),
            "frames do not depend on how the bytes arrive");
    if (!frames)
        return 0;

    // The frames and what is left are the bytes, as the task framed them.
    std::string reframed;
    for (const std::string& frame : *frames) {
        const auto framed = trelix::PipeFraming::frame(frame);
        require(framed.has_value(), "a frame read is one the task can write");
        reframed += *framed;
    }
    require(reframed + left == bytes, "frames and the rest make up the stream");

    for (const std::string& frame : *frames) {
        resultFrame(frame);
        statusFrame(frame);
    }
    return 0;
}
