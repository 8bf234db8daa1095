/*
 * Encodes in two steps: a recursive walk refuses non-finite numbers first, because dump() would
 * write them as null without an error; dump() itself throws on invalid UTF-8, which becomes the
 * empty result.
 */
#include "Cinderjob/HandlerJSON.h"

#include <cmath>

namespace cinderjob::HandlerJSON {
namespace {

bool allNumbersFinite(const Value& value) {
    if (value.is_number_float()) {
        return std::isfinite(value.get<double>());
    }
    if (value.is_structured()) {
        for (const auto& member : value) {
            if (!allNumbersFinite(member)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

std::string encode(const Value& value) {
    if (!allNumbersFinite(value)) {
        return {};
    }
    try {
        return value.dump();
    } catch (const nlohmann::json::exception&) {
        return {};
    }
}

} // namespace cinderjob::HandlerJSON
