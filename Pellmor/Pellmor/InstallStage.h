// The stages of an install in place, with their progress lines.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace orvane::pellmor {

struct InstallStage {
    enum class Kind { downloading, verifying, relaunching };

    Kind kind = Kind::downloading;
    std::int64_t receivedBytes = 0;    // downloading only
    std::optional<std::int64_t> total; // downloading only; the expected size

    static InstallStage downloading(std::int64_t received, std::optional<std::int64_t> total) {
        return {Kind::downloading, received, total};
    }
    static InstallStage verifying() { return {Kind::verifying, 0, std::nullopt}; }
    static InstallStage relaunching() { return {Kind::relaunching, 0, std::nullopt}; }

    // received / total, at most 1; none without a positive total.
    std::optional<double> fraction() const;
    QString text() const;

    bool operator==(const InstallStage&) const = default;
};

} // namespace orvane::pellmor
