// The output-handler interface: a value built from one chunk of driver output
// (or refusing it) that encodes itself as one JSON object. The relay holds a
// handler type as an OutputHandlerType.
#pragma once

#include "Cinderjob/HandlerJSON.h"

#include <concepts>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cinderjob {

template <class T>
concept FFmpegOutputHandler = requires(std::string_view bytes, const T& handler) {
    { T::from(bytes) } -> std::same_as<std::optional<T>>;
    { handler.toJSON() } -> std::convertible_to<HandlerJSON::Value>;
};

// A handler whose chunks end at one of its terminators (relay mode
// `terminators`).
template <class T>
concept FFmpegOutputHandlerWithTerminators = FFmpegOutputHandler<T> && requires {
    { T::terminators() } -> std::convertible_to<std::vector<std::string>>;
};

// The common JSON of a handler (HandlerJSON::encode of its value).
template <FFmpegOutputHandler T> std::string json(const T& handler) {
    return HandlerJSON::encode(handler.toJSON());
}

// A handler type as the relay uses it: from a chunk to the JSON payload (or
// nothing when the handler declines the chunk), plus its terminators.
struct OutputHandlerType {
    std::function<std::optional<std::string>(std::string_view)> payload;
    std::vector<std::string> terminators;

    template <FFmpegOutputHandler T> static OutputHandlerType of() {
        OutputHandlerType type;
        type.payload = [](std::string_view chunk) -> std::optional<std::string> {
            auto handler = T::from(chunk);
            if (!handler) {
                return std::nullopt;
            }
            return json(*handler);
        };
        if constexpr (FFmpegOutputHandlerWithTerminators<T>) {
            type.terminators = T::terminators();
        }
        return type;
    }
};

} // namespace cinderjob
