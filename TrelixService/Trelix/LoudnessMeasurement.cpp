/*
 * Finds the last brace-delimited block in a job's log and reads loudnorm's five values from it, or
 * returns nothing if one is missing.
 */
#include "Trelix/LoudnessMeasurement.h"

#include "Trelix/DecimalText.h"

#include <nlohmann/json.hpp>
#include <string>

namespace trelix {

std::optional<LoudnessMeasurement>
LoudnessMeasurement::parsing(const std::vector<LogMessage>& log) {
    std::string text;
    for (std::size_t i = 0; i < log.size(); ++i) {
        // The block can span several log lines, so they are joined before the search.
        if (i > 0)
            text += '\n';
        text += log[i].message;
    }
    // Searching backwards skips earlier blocks; it also relies on the block being flat, since the
    // last opening brace is taken.
    auto open = text.rfind('{');
    if (open == std::string::npos)
        return std::nullopt;
    auto close = text.rfind('}');
    if (close == std::string::npos || close < open)
        return std::nullopt;
    // With exceptions off, malformed text gives a discarded value instead of throwing.
    auto block = nlohmann::json::parse(text.substr(open, close - open + 1), nullptr, false);
    if (block.is_discarded() || !block.is_object())
        return std::nullopt;

    auto read = [&block](const char* key) -> std::optional<double> {
        auto it = block.find(key);
        if (it == block.end())
            return std::nullopt;
        if (it->is_number())
            return it->get<double>();
        if (!it->is_string())
            return std::nullopt;
        const auto& word = it->get_ref<const std::string&>();
        // Infinities become finite values that can be written into the filter text; other texts,
        // such as "-23.5", are read as decimals.
        if (word == "-inf")
            return -99.0;
        if (word == "inf")
            return 99.0;
        return decimal_text::readDouble(word);
    };
    auto integrated = read("input_i");
    auto truePeak = read("input_tp");
    auto loudnessRange = read("input_lra");
    auto threshold = read("input_thresh");
    auto offset = read("target_offset");
    if (!integrated || !truePeak || !loudnessRange || !threshold || !offset)
        return std::nullopt;
    return LoudnessMeasurement{*integrated, *truePeak, *loudnessRange, *threshold, *offset};
}

} // namespace trelix
