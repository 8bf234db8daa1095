// The two download qualities. The download manager names this type as its
// own quality; offline rules and download records store it by raw name.
#pragma once

#include "Platform/Json/Json.h"

#include <QString>
#include <array>
#include <optional>
#include <utility>

namespace orvane {

enum class DownloadQuality {
    compatible, // H.264 video where the site offers it
    best,       // the highest resolution in any codec
};

inline constexpr std::array allDownloadQualities{DownloadQuality::compatible,
                                                 DownloadQuality::best};

// "compatible" or "best".
QString rawValue(DownloadQuality quality);
// Exact, case-sensitive; none for any other text.
std::optional<DownloadQuality> downloadQuality(const QString& raw);

} // namespace orvane

template <> struct orvane::json::EnumNames<orvane::DownloadQuality> {
    static constexpr std::array names{std::pair{DownloadQuality::compatible, "compatible"},
                                      std::pair{DownloadQuality::best, "best"}};
};
