#include "SelfTest/EnvironmentNumber.h"

#include <cmath>

namespace orvane::SelfTest {

std::optional<double> wholeNumber(const QString& text) {
    bool ok = false;
    // QString::toDouble reads the C locale's form and fails on any trailing
    // text; it accepts surrounding blanks, which are not part of a number.
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return std::nullopt;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> environmentNumber(const EnvironmentLookup& environment, const QString& name) {
    const std::optional<QString> text = environment(name);
    return text ? wholeNumber(*text) : std::nullopt;
}

} // namespace orvane::SelfTest
