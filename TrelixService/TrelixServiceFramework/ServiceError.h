// The eleven numbered failures of a transcoding job, with fixed English
// messages. Across a connection a ServiceError travels as an error of
// errorDomain whose code is the raw value.
#pragma once

#include "Linkwell/RemoteError.h"

#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace trelix {

class ServiceError {
public:
    enum Case : std::int32_t {
        failure = 1,
        insufficientArguments = 2,
        invalidArgument = 3,
        unknownRequest = 4,
        uncaughtSignal = 5,
        invalidResponse = 6,
        unableToInvoke = 7,
        cancelled = 8,
        hardExit = 9,
        inaccessibleFile = 10,
        unexpectedExit = 11,
    };
    static constexpr std::string_view errorDomain = "com.quillmarsh.TrelixService.ServiceError";

    constexpr ServiceError(Case value) : value_(value) {}

    // The case for 1 to 11; nothing for any other value.
    static std::optional<ServiceError> fromRawValue(std::int64_t rawValue);
    // The task's exit status: 1–4 the cases 1–4, 123 hardExit, 255
    // uncaughtSignal, everything else (0 included) unexpectedExit.
    static ServiceError fromExitCode(std::int32_t exitCode);
    // The case of an error of errorDomain (exact text) with a known code.
    static std::optional<ServiceError> fromError(const linkwell::RemoteError& error);

    Case value() const { return value_; }
    std::int32_t rawValue() const { return value_; }
    std::int32_t errorCode() const { return value_; }
    std::string_view errorDescription() const;
    // The error that carries this case across a connection.
    linkwell::RemoteError asError() const;

    // JSON: the raw value alone.
    nlohmann::json toJSON() const;
    static std::optional<ServiceError> fromJSON(const nlohmann::json& value);

    bool operator==(const ServiceError&) const = default;

private:
    Case value_;
};

} // namespace trelix

template <> struct std::hash<trelix::ServiceError> {
    std::size_t operator()(const trelix::ServiceError& e) const noexcept {
        return std::hash<std::int32_t>()(e.rawValue());
    }
};
