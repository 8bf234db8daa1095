/*
 * Turns dotted text into a list of 64-bit integers and orders such lists. parse trims the text,
 * splits it at the dots and passes each piece to readComponent; one refused piece rejects the
 * whole text. operator< holds the only comparison loop, and the header derives the other
 * comparisons from it.
 */
#include "AppVersion.h"

#include <QStringList>
#include <limits>

namespace orvane::pellmor {
namespace {

std::optional<std::int64_t> readComponent(QStringView part) {
    bool negative = false;
    if (!part.isEmpty() && (part.front() == QLatin1Char('+') || part.front() == QLatin1Char('-'))) {
        negative = part.front() == QLatin1Char('-');
        part = part.mid(1);
    }
    if (part.isEmpty())
        return std::nullopt;
    std::int64_t value = 0;
    for (const QChar c : part) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const int digit = c.unicode() - '0';
        // Tested before multiplying, because signed overflow is undefined. With digit 8 the bound
        // is 922337203685477579, so 9223372036854775808 is refused, while the same number ending
        // in 7 still passes.
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    // "-0" is zero, not a negative number.
    if (negative && value != 0)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<AppVersion> AppVersion::parse(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    std::vector<std::int64_t> components;
    // The split keeps empty pieces, so "1..2" and "1." each yield one that readComponent refuses.
    for (const QStringView part : QStringView(trimmed).split(QLatin1Char('.'))) {
        const auto value = readComponent(part);
        if (!value)
            return std::nullopt;
        components.push_back(*value);
    }
    return AppVersion(std::move(components));
}

QString AppVersion::description() const {
    QStringList parts;
    for (const std::int64_t component : components_)
        parts << QString::number(component);
    return parts.join(QLatin1Char('.'));
}

bool operator<(const AppVersion& a, const AppVersion& b) {
    const std::size_t length = std::max(a.components_.size(), b.components_.size());
    for (std::size_t i = 0; i < length; ++i) {
        const std::int64_t x = i < a.components_.size() ? a.components_[i] : 0;
        const std::int64_t y = i < b.components_.size() ? b.components_[i] : 0;
        if (x != y)
            return x < y;
    }
    return false;
}

} // namespace orvane::pellmor
