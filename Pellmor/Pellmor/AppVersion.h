// A dotted version number compared component by component, missing
// components counting as 0 (so 1.2 equals 1.2.0).
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvane::pellmor {

class AppVersion {
public:
    // None when text is not a version: each dot-separated part must be a
    // non-negative base-10 integer that fits 64 bits (leading "+" allowed).
    static std::optional<AppVersion> parse(const QString& text);

    const std::vector<std::int64_t>& components() const { return components_; }
    QString description() const;

    friend bool operator<(const AppVersion& a, const AppVersion& b);
    friend bool operator==(const AppVersion& a, const AppVersion& b) {
        return !(a < b) && !(b < a);
    }
    friend bool operator>(const AppVersion& a, const AppVersion& b) { return b < a; }
    friend bool operator<=(const AppVersion& a, const AppVersion& b) { return !(b < a); }
    friend bool operator>=(const AppVersion& a, const AppVersion& b) { return !(a < b); }

private:
    explicit AppVersion(std::vector<std::int64_t> components)
        : components_(std::move(components)) {}
    std::vector<std::int64_t> components_;
};

} // namespace orvane::pellmor
