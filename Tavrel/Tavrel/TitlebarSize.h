// The two sizes of the title strip: large (the tall bar) and small (the
// compact one). The size also sets the title font and the button sizes.
#pragma once

#include <QString>
#include <array>
#include <optional>

namespace orvane {

enum class TitlebarSize { small, large };

namespace titlebarSize {

inline constexpr std::array<TitlebarSize, 2> allCases{TitlebarSize::small, TitlebarSize::large};

inline QString rawValue(TitlebarSize size) {
    return size == TitlebarSize::small ? QStringLiteral("small") : QStringLiteral("large");
}

inline std::optional<TitlebarSize> fromRawValue(const QString& raw) {
    if (raw == QLatin1String("small"))
        return TitlebarSize::small;
    if (raw == QLatin1String("large"))
        return TitlebarSize::large;
    return std::nullopt;
}

// The strip's height in logical pixels.
inline constexpr int stripHeight(TitlebarSize size) {
    return size == TitlebarSize::large ? 52 : 38;
}

} // namespace titlebarSize
} // namespace orvane
