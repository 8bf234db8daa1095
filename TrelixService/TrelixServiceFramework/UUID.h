// A 128-bit universally unique identifier in its usual text form: five
// groups of 8, 4, 4, 4 and 12 hexadecimal digits joined by hyphens.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trelix {

class UUID {
public:
    // A random (version 4) identifier from the kernel's random source.
    static UUID random();
    // The 36-character hyphenated form, digits in either case; nothing for
    // any other text.
    static std::optional<UUID> parse(std::string_view text);

    // Upper-case digits.
    std::string text() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    bool operator==(const UUID&) const = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

} // namespace trelix
