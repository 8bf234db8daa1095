// One input of a conversion: a local file, which the client opens itself and
// hands to ffmpeg as an open descriptor, or a network URL that ffmpeg reads.
#pragma once

#include "Trelix/HardwareAcceleration.h"
#include "Trelix/TimeRange.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace trelix {

class InputSource {
public:
    enum class Kind { file, remote };

    static InputSource file(std::filesystem::path path) {
        return InputSource(Kind::file, path.string());
    }
    // An http or https URL; others are refused when the request is built.
    static InputSource remote(std::string url) { return InputSource(Kind::remote, std::move(url)); }

    Kind kind() const { return kind_; }
    bool isFile() const { return kind_ == Kind::file; }
    // The payload: the file's path or the URL, as given.
    const std::string& url() const { return location_; }
    std::filesystem::path path() const { return location_; }

    bool operator==(const InputSource&) const = default;

private:
    InputSource(Kind kind, std::string location) : kind_(kind), location_(std::move(location)) {}
    Kind kind_;
    std::string location_;
};

// How long a remote input may go without data before ffmpeg gives it up: a
// server that sends its headers and then nothing must not hold a job (and
// the queue behind it) for ever.
inline constexpr std::chrono::milliseconds defaultReadTimeout{30000};

struct Input {
    InputSource source;
    // Applied to this input: where reading begins and how much is read.
    std::optional<TimeRange> timeRange;
    bool readAtNativeRate = false;
    // An input format to force instead of letting ffmpeg probe.
    std::optional<std::string> format;
    std::optional<HardwareAcceleration> hardwareAcceleration;
    // Extra input options, passed through just before this input.
    std::vector<std::string> additionalOptions;
    // HTTP request headers of a remote input (names must be tokens, values
    // free of CR, LF and NUL); refused on a file input.
    std::map<std::string, std::string> headers;
    // The read time-out of a remote input (at least a millisecond counts).
    std::chrono::milliseconds readTimeout = defaultReadTimeout;

    explicit Input(InputSource source, std::optional<TimeRange> timeRange = std::nullopt,
                   bool readAtNativeRate = false, std::optional<std::string> format = std::nullopt,
                   std::optional<HardwareAcceleration> hardwareAcceleration = std::nullopt,
                   std::vector<std::string> additionalOptions = {})
        : source(std::move(source)), timeRange(timeRange), readAtNativeRate(readAtNativeRate),
          format(std::move(format)), hardwareAcceleration(std::move(hardwareAcceleration)),
          additionalOptions(std::move(additionalOptions)) {}

    // A local file.
    explicit Input(const std::filesystem::path& file,
                   std::optional<TimeRange> timeRange = std::nullopt, bool readAtNativeRate = false,
                   std::optional<std::string> format = std::nullopt,
                   std::optional<HardwareAcceleration> hardwareAcceleration = std::nullopt,
                   std::vector<std::string> additionalOptions = {})
        : Input(InputSource::file(file), timeRange, readAtNativeRate, std::move(format),
                std::move(hardwareAcceleration), std::move(additionalOptions)) {}

    // A network input, read as fast as possible, without hardware decoding.
    static Input remote(std::string url, std::optional<TimeRange> timeRange = std::nullopt,
                        std::optional<std::string> format = std::nullopt,
                        std::vector<std::string> additionalOptions = {},
                        std::map<std::string, std::string> headers = {}) {
        Input input(InputSource::remote(std::move(url)), timeRange, false, std::move(format),
                    std::nullopt, std::move(additionalOptions));
        input.headers = std::move(headers);
        return input;
    }

    const std::string& url() const { return source.url(); }

    bool operator==(const Input&) const = default;
};

} // namespace trelix
