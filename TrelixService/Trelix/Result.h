// The outcome of an operation that completes later: a value or the
// FFmpegError it failed with.
#pragma once

#include "Trelix/FFmpegError.h"

#include <utility>
#include <variant>

namespace trelix {

template <class T> class Result {
public:
    Result(T value) : storage_(std::in_place_index<0>, std::move(value)) {}
    Result(FFmpegError error) : storage_(std::in_place_index<1>, std::move(error)) {}

    bool succeeded() const { return storage_.index() == 0; }
    // The value; throws the error of a failure.
    const T& value() const {
        if (auto* error = std::get_if<1>(&storage_))
            throw *error;
        return std::get<0>(storage_);
    }
    // The error of a failure; null for a success.
    const FFmpegError* error() const { return std::get_if<1>(&storage_); }

private:
    std::variant<T, FFmpegError> storage_;
};

} // namespace trelix
