/*
 * Converts the numbered job failures between their forms: task exit status, raw value, connection
 * error and JSON number. Raw values from a connection or from JSON are range-checked in
 * fromRawValue before they become a case. Exit statuses have a numbering of their own and go
 * through fromExitCode.
 */
#include "TrelixServiceFramework/ServiceError.h"

#include "TrelixServiceFramework/JSONValues.h"

#include <nlohmann/json.hpp>
#include <string>

namespace trelix {

std::optional<ServiceError> ServiceError::fromRawValue(std::int64_t rawValue) {
    // The range test is enough because the cases run from 1 to 11 without gaps; a new last case
    // must replace unexpectedExit here. It is made on the 64-bit value, before the cast:
    // 4294967297 would otherwise narrow to 1 and pass as failure.
    if (rawValue < failure || rawValue > unexpectedExit)
        return std::nullopt;
    return ServiceError(static_cast<Case>(rawValue));
}

ServiceError ServiceError::fromExitCode(std::int32_t exitCode) {
    // Only 1 to 4 agree with the raw values. Exit status 123 gives hardExit, whose raw value is 9,
    // while exit status 9 gives unexpectedExit.
    switch (exitCode) {
    case 1:
        return failure;
    case 2:
        return insufficientArguments;
    case 3:
        return invalidArgument;
    case 4:
        return unknownRequest;
    case 123:
        return hardExit;
    case 255:
        return uncaughtSignal;
    default:
        return unexpectedExit;
    }
}

std::optional<ServiceError> ServiceError::fromError(const linkwell::RemoteError& error) {
    // Codes mean something only within their domain, so a foreign error with code 8 must not turn
    // into cancelled.
    if (error.domain != errorDomain)
        return std::nullopt;
    return fromRawValue(error.code);
}

std::string_view ServiceError::errorDescription() const {
    switch (value_) {
    case failure:
        return "FFmpeg was unable to complete the operation.";
    case insufficientArguments:
        return "Not enough arguments were supplied for the request.";
    case invalidArgument:
        return "One or more of the supplied arguments is not permitted.";
    case unknownRequest:
        return "The request is not one Cinderjob knows how to service.";
    case uncaughtSignal:
        return "Cinderjob was stopped by a signal.";
    case invalidResponse:
        return "Cinderjob sent a response that could not be understood.";
    case unableToInvoke:
        return "Cinderjob could not be launched.";
    case cancelled:
        return "The operation was cancelled.";
    case hardExit:
        return "FFmpeg stopped responding to termination requests and exited abruptly.";
    case inaccessibleFile:
        return "A file needed for the operation could not be opened.";
    case unexpectedExit:
        return "Cinderjob exited with an unrecognised status.";
    }
    // The switch has no default, which lets compilers warn when a new case lacks a message; the
    // empty text covers a value outside the enumeration.
    return "";
}

linkwell::RemoteError ServiceError::asError() const {
    return linkwell::RemoteError{std::string(errorDomain), rawValue(),
                                 std::string(errorDescription())};
}

nlohmann::json ServiceError::toJSON() const {
    return rawValue();
}

std::optional<ServiceError> ServiceError::fromJSON(const nlohmann::json& value) {
    auto raw = json_values::integer(value);
    return raw ? fromRawValue(*raw) : std::nullopt;
}

} // namespace trelix
