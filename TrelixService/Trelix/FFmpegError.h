// The one error every failing operation of the transcoding client reports,
// with a fixed English description built from its payload (what the
// application shows the user).
#pragma once

#include "Linkwell/RemoteError.h"
#include "Trelix/LogMessage.h"
#include "TrelixServiceFramework/ServiceError.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelix {

// The file errors the argument builders put under inaccessibleFile.
struct FileError {
    static constexpr std::string_view domain = "trelix.FileError";
    static constexpr std::int64_t fileReadNoPermission = 257;
    static constexpr std::int64_t fileWriteNoPermission = 513;
    // An error of domain with code; the description names the system's
    // reason.
    static linkwell::RemoteError make(std::int64_t code, int systemError);
};

class FFmpegError : public std::exception {
public:
    enum class Kind {
        failed,                 // the service ended the job with one of its failures
        inaccessibleFile,       // a local input or output could not be opened
        indeterminateContainer, // no container given and none follows from the name
        destinationExists,      // an output exists and may not be overwritten
        unsupportedSetting,     // a setting given where it cannot apply
        unexpectedResponse,     // the reply is not what the request expects
        conflictingFilterGraph, // loudness normalisation cannot fit the conversion
        measurementFailed,      // the measuring pass gave no measurement
        serviceUnavailable,     // the service could not be reached
        cancelled
    };

    static FFmpegError failed(ServiceError error, std::vector<LogMessage> log);
    static FFmpegError inaccessibleFile(std::filesystem::path url,
                                        linkwell::RemoteError underlying);
    static FFmpegError indeterminateContainer(std::filesystem::path url);
    static FFmpegError destinationExists(std::filesystem::path url);
    static FFmpegError unsupportedSetting(std::string text);
    static FFmpegError unexpectedResponse(std::string text);
    static FFmpegError conflictingFilterGraph(std::string text);
    static FFmpegError measurementFailed(std::string text);
    static FFmpegError serviceUnavailable(linkwell::RemoteError error);
    static FFmpegError cancelled();

    Kind kind() const { return kind_; }
    // failed: the service's failure and the job's log at that moment.
    const std::optional<ServiceError>& serviceError() const { return serviceError_; }
    const std::vector<LogMessage>& log() const { return log_; }
    // inaccessibleFile, indeterminateContainer, destinationExists.
    const std::filesystem::path& url() const { return url_; }
    // inaccessibleFile: the file error; serviceUnavailable: the transport's.
    const std::optional<linkwell::RemoteError>& underlying() const { return underlying_; }
    // The text payload of the cases that carry one.
    const std::string& text() const { return text_; }

    // The user-facing text; always present.
    const std::string& errorDescription() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    explicit FFmpegError(Kind kind) : kind_(kind) {}
    void describe();

    Kind kind_;
    std::optional<ServiceError> serviceError_;
    std::vector<LogMessage> log_;
    std::filesystem::path url_;
    std::optional<linkwell::RemoteError> underlying_;
    std::string text_;
    std::string description_;
};

} // namespace trelix
