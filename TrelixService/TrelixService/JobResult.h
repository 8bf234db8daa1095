// How a job ended: success with a value, or a ServiceError.
#pragma once

#include "Linkwell/Object.h"
#include "TrelixServiceFramework/ServiceError.h"

#include <optional>

namespace trelix {

class JobResult {
public:
    static JobResult success(linkwell::Object value) { return JobResult(std::move(value), {}); }
    static JobResult failure(ServiceError error) { return JobResult({}, error); }

    bool succeeded() const { return !error_.has_value(); }
    // The value of a success; nil for a failure.
    const linkwell::Object& value() const { return value_; }
    const std::optional<ServiceError>& error() const { return error_; }

private:
    JobResult(linkwell::Object value, std::optional<ServiceError> error)
        : value_(std::move(value)), error_(error) {}
    linkwell::Object value_;
    std::optional<ServiceError> error_;
};

} // namespace trelix
