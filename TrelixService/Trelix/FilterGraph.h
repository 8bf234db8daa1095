// A complex filter graph as ffmpeg reads it ("-filter_complex"); a text
// converts implicitly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trelix {

struct FilterGraph {
    std::string description;

    FilterGraph(std::string text) : description(std::move(text)) {}
    FilterGraph(const char* text) : description(text) {}

    // Filters joined by ",".
    static FilterGraph chain(const std::vector<std::string>& filters);
    // Chains joined by ";".
    static FilterGraph graph(const std::vector<std::string>& chains);
    // "scale=" width ":" height, negative values as they are.
    static std::string scale(std::int64_t width, std::int64_t height);

    bool operator==(const FilterGraph&) const = default;
};

} // namespace trelix
