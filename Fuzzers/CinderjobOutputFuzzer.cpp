// What ffmpeg prints, as the task relays it: its log lines and its progress
// reports go through the task's relays (cut into lines and report blocks,
// turned into JSON payloads and framed), and its listings (version, licence,
// codecs, formats, filters, …) through their parsers. Every frame the task
// writes must be one the service reads and passes on: a payload the service
// refuses is a log line, report or listing the client never sees.
#include "Cinderjob/FFmpegBitstreamFilters.h"
#include "Cinderjob/FFmpegCodecs.h"
#include "Cinderjob/FFmpegColors.h"
#include "Cinderjob/FFmpegDecoders.h"
#include "Cinderjob/FFmpegEncoders.h"
#include "Cinderjob/FFmpegFilters.h"
#include "Cinderjob/FFmpegFormats.h"
#include "Cinderjob/FFmpegLayouts.h"
#include "Cinderjob/FFmpegLicense.h"
#include "Cinderjob/FFmpegPixelFormats.h"
#include "Cinderjob/FFmpegProgress.h"
#include "Cinderjob/FFmpegProtocols.h"
#include "Cinderjob/FFmpegSampleFormats.h"
#include "Cinderjob/FFmpegStatus.h"
#include "Cinderjob/FFmpegVersion.h"
#include "Cinderjob/OutputHandler.h"
#include "Cinderjob/PipeConnector.h"
#include "FuzzCheck.h"
#include "Support/FrameReader.h"
#include "Support/UniqueFd.h"
#include "TrelixServiceFramework/FFmpegProgress.h"
#include "TrelixServiceFramework/FFmpegStatus.h"
#include "TrelixServiceFramework/FFmpegVersion.h"

#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using cinderjob::OutputHandlerType;
using cinderjob::PipeConnector;
using nlohmann::json;
using orvane::fuzz::require;

namespace {

// The frames a relay writes for output that arrives at once and ends.
std::vector<std::string> relayed(std::string_view output, PipeConnector::RelayMode mode,
                                 OutputHandlerType handler) {
    int ends[2];
    require(::pipe2(ends, O_CLOEXEC) == 0, "a pipe can be made");
    trelix::UniqueFd readEnd(ends[0]);
    trelix::UniqueFd writeEnd(ends[1]);
    // Room for the whole output, so it is written before the relay starts;
    // longer inputs are not relayed.
    const int capacity = ::fcntl(writeEnd.get(), F_SETPIPE_SZ, 1 << 20);
    if (capacity < 0 || output.size() > static_cast<std::size_t>(capacity))
        return {};
    for (std::string_view rest = output; !rest.empty();) {
        const ssize_t written = ::write(writeEnd.get(), rest.data(), rest.size());
        require(written > 0, "the output fits in the pipe");
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    writeEnd.reset();

    trelix::UniqueFd frames(::memfd_create("relayed", MFD_CLOEXEC));
    require(frames.get() >= 0, "a memory file can be made");
    {
        PipeConnector connector(std::move(readEnd), frames.get(), mode, std::move(handler));
        connector.flush();
    }
    std::string bytes;
    char chunk[65536];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(frames.get(), chunk, sizeof chunk, at);
        require(got >= 0, "relayed frames can be read back");
        if (got == 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(got));
        at += got;
    }
    trelix::FrameReader reader;
    reader.append(bytes);
    std::vector<std::string> payloads;
    try {
        payloads = reader.drain();
    } catch (const trelix::FrameReader::Desynchronised&) {
        require(false, "the task writes frames the service can cut");
    }
    require(reader.buffer.empty(), "the task writes whole frames");
    return payloads;
}

json readPayload(const std::string& payload) {
    const json parsed = json::parse(payload, nullptr, false);
    require(!parsed.is_discarded() && parsed.is_object(), "a payload is a JSON object");
    return parsed;
}

// The log lines of standard error.
void logLines(std::string_view output) {
    for (const std::string& payload : relayed(output, PipeConnector::RelayMode::line,
                                              OutputHandlerType::of<cinderjob::FFmpegStatus>())) {
        const json parsed = readPayload(payload);
        require(parsed.contains("status") &&
                    trelix::FFmpegStatus::fromJSON(parsed["status"]).has_value(),
                "the service reads every log line the task sends");
    }
}

// The blocks of the -progress report.
void progressReports(std::string_view output) {
    for (const std::string& payload : relayed(output, PipeConnector::RelayMode::terminators,
                                              OutputHandlerType::of<cinderjob::FFmpegProgress>())) {
        const json parsed = readPayload(payload);
        require(parsed.contains("progress") &&
                    trelix::FFmpegProgress::fromJSON(parsed["progress"]).has_value(),
                "the service reads every progress report the task sends");
    }
}

// A listing is relayed whole, once the driver has ended.
template <class Handler> void listing(std::string_view output) {
    const std::optional<std::string> payload = OutputHandlerType::of<Handler>().payload(output);
    if (payload && !payload->empty())
        (void)readPayload(*payload);
}

void versionListing(std::string_view output) {
    const std::optional<std::string> payload =
        OutputHandlerType::of<cinderjob::FFmpegVersion>().payload(output);
    if (!payload || payload->empty())
        return;
    const json parsed = readPayload(*payload);
    require(parsed.contains("version") &&
                trelix::FFmpegVersion::fromJSON(parsed["version"]).has_value(),
            "the service reads the version record the task sends");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view output(reinterpret_cast<const char*>(data), size);
    logLines(output);
    progressReports(output);
    versionListing(output);
    listing<cinderjob::FFmpegLicense>(output);
    listing<cinderjob::FFmpegProtocols>(output);
    listing<cinderjob::FFmpegFormats>(output);
    listing<cinderjob::FFmpegBitstreamFilters>(output);
    listing<cinderjob::FFmpegCodecs>(output);
    listing<cinderjob::FFmpegDecoders>(output);
    listing<cinderjob::FFmpegEncoders>(output);
    listing<cinderjob::FFmpegSampleFormats>(output);
    listing<cinderjob::FFmpegColors>(output);
    listing<cinderjob::FFmpegPixelFormats>(output);
    listing<cinderjob::FFmpegLayouts>(output);
    listing<cinderjob::FFmpegFilters>(output);
    return 0;
}
