/*
 * Maps FFmpeg level words to Level values and back through one table, and builds a LogMessage from
 * a wire status.
 */
#include "Trelix/LogMessage.h"

#include "TrelixServiceFramework/FFmpegStatus.h"

#include <array>

namespace trelix {
namespace {

// Must stay in the enum's order, because the index is cast both ways: counting from zero, fatal is
// value 3 and word 3.
constexpr std::array<std::string_view, 10> levelWords = {
    "unknown", "quiet", "panic", "fatal", "error", "warning", "info", "verbose", "debug", "trace"};

} // namespace

LogMessage LogMessage::from(const FFmpegStatus& status) {
    return {levelNamed(FFmpegStatus::rawValue(status.domain())).value_or(Level::unknown),
            status.message()};
}

bool LogMessage::isError() const {
    return level == Level::panic || level == Level::fatal || level == Level::error;
}

std::string_view LogMessage::rawValue(Level level) {
    return levelWords[static_cast<std::size_t>(level)];
}

std::optional<LogMessage::Level> LogMessage::levelNamed(std::string_view word) {
    for (std::size_t i = 0; i < levelWords.size(); ++i)
        if (levelWords[i] == word)
            return static_cast<Level>(i);
    return std::nullopt;
}

} // namespace trelix
