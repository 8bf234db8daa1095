// Output handler for the filter listing ("-filters"): each filter's name,
// description, inputs and outputs, and timeline and slice-threading support.
#pragma once

#include "Cinderjob/HandlerJSON.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cinderjob {

struct FFmpegFilters {
    enum class Support { timeline, slice };

    struct Filter {
        std::string filter;
        std::string description;
        std::string workflow; // e.g. "VV->V", "|->A", as listed
        std::vector<Support> support;
    };

    std::vector<Filter> filters;

    static std::optional<FFmpegFilters> from(std::string_view listing);
    HandlerJSON::Value toJSON() const;
};

} // namespace cinderjob
