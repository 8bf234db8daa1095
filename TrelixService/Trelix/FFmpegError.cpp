/*
 * Creates the error values and their user-facing text. Each factory sets the kind, stores the
 * payload of that kind and calls describe() last, because describe() reads the payload and
 * dereferences optionals that only some factories fill. The finished sentence is kept in
 * description_, so what() can hand out a pointer to it without building a string.
 */
#include "Trelix/FFmpegError.h"

#include <cstring>

namespace trelix {

// systemError is an errno value and only supplies the wording, while code is the domain's own
// number: make(513, EACCES) keeps 513 and a text such as "Permission denied".
linkwell::RemoteError FileError::make(std::int64_t code, int systemError) {
    return linkwell::RemoteError{std::string(domain), code, std::strerror(systemError)};
}

FFmpegError FFmpegError::failed(ServiceError error, std::vector<LogMessage> log) {
    FFmpegError e(Kind::failed);
    e.serviceError_ = error;
    e.log_ = std::move(log);
    // Both fields must be in place by now: the log is searched first and the service error is the
    // fallback.
    e.describe();
    return e;
}

FFmpegError FFmpegError::inaccessibleFile(std::filesystem::path url,
                                          linkwell::RemoteError underlying) {
    FFmpegError e(Kind::inaccessibleFile);
    e.url_ = std::move(url);
    e.underlying_ = std::move(underlying);
    e.describe();
    return e;
}

FFmpegError FFmpegError::indeterminateContainer(std::filesystem::path url) {
    FFmpegError e(Kind::indeterminateContainer);
    e.url_ = std::move(url);
    e.describe();
    return e;
}

FFmpegError FFmpegError::destinationExists(std::filesystem::path url) {
    FFmpegError e(Kind::destinationExists);
    e.url_ = std::move(url);
    e.describe();
    return e;
}

FFmpegError FFmpegError::unsupportedSetting(std::string text) {
    FFmpegError e(Kind::unsupportedSetting);
    e.text_ = std::move(text);
    e.describe();
    return e;
}

FFmpegError FFmpegError::unexpectedResponse(std::string text) {
    FFmpegError e(Kind::unexpectedResponse);
    e.text_ = std::move(text);
    e.describe();
    return e;
}

FFmpegError FFmpegError::conflictingFilterGraph(std::string text) {
    FFmpegError e(Kind::conflictingFilterGraph);
    e.text_ = std::move(text);
    e.describe();
    return e;
}

FFmpegError FFmpegError::measurementFailed(std::string text) {
    FFmpegError e(Kind::measurementFailed);
    e.text_ = std::move(text);
    e.describe();
    return e;
}

FFmpegError FFmpegError::serviceUnavailable(linkwell::RemoteError error) {
    FFmpegError e(Kind::serviceUnavailable);
    e.underlying_ = std::move(error);
    e.describe();
    return e;
}

FFmpegError FFmpegError::cancelled() {
    FFmpegError e(Kind::cancelled);
    e.describe();
    return e;
}

void FFmpegError::describe() {
    // Only the last path component is shown: /Movies/clip.mov gives clip.mov. Kinds without a path
    // get an empty name and do not use it.
    const std::string name = url_.filename().string();
    switch (kind_) {
    case Kind::failed:
        // FFmpeg's own last complaint says more than the service's sentence.
        for (auto it = log_.rbegin(); it != log_.rend(); ++it) {
            // The search runs from the newest line back, so later lines that are not errors do not
            // hide the complaint.
            if (it->isError()) {
                description_ = it->message;
                return;
            }
        }
        // Reached when the log is empty or has no error line.
        description_ = std::string(serviceError_->errorDescription());
        return;
    case Kind::inaccessibleFile:
        // Code 513 has this meaning only within FileError's own domain, so both are compared. A
        // read refusal, 257, gets the shorter sentence.
        if (underlying_->domain == FileError::domain &&
            underlying_->code == FileError::fileWriteNoPermission)
            description_ = name +
                           " could not be created. Under the App Sandbox a destination needs a "
                           "grant of its own - offer it through an NSSavePanel, or have the user "
                           "select the enclosing folder.";
        else
            description_ = name + " could not be reached.";
        return;
    case Kind::indeterminateContainer:
        description_ =
            "The output format for " + name + " could not be determined; set Output.container.";
        return;
    case Kind::destinationExists:
        description_ = name + " already exists, and this conversion was told not to overwrite it.";
        return;
    // These two texts arrive as complete messages and are shown unchanged; the next two kinds wrap
    // theirs in a sentence.
    case Kind::unsupportedSetting:
    case Kind::conflictingFilterGraph:
        description_ = text_;
        return;
    case Kind::unexpectedResponse:
        description_ = "The service returned an unexpected response (" + text_ + ").";
        return;
    case Kind::measurementFailed:
        description_ = "The measuring pass produced no usable result (" + text_ + ").";
        return;
    case Kind::serviceUnavailable:
        description_ =
            "The FFmpeg service is unavailable (" + underlying_->localizedDescription + ").";
        return;
    case Kind::cancelled:
        description_ = "The operation was cancelled.";
        return;
    }
}

} // namespace trelix
