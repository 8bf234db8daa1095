// What every listing parser shares: matching the whole listing (with the
// failure log line) and reading a flag column by position; and the entries
// of the listings that are a flag column, a name and a description.
#pragma once

#include "Cinderjob/HandlerJSON.h"
#include "Cinderjob/MatchRegularExpression.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace cinderjob {

// The matches of pattern (lines anchored) over the listing; nothing, after
// logging failureMessage once, when the listing is not UTF-8 or nothing in
// it matches.
std::optional<MatchRegularExpression::Matches>
matchListing(std::string_view listing, std::string_view pattern, std::string_view failureMessage);

// One letter a flag column may hold at a position (0-based) and the value it
// stands for.
template <class Support> struct FlagLetter {
    std::size_t position;
    char letter;
    Support value;
};

// The values whose letter stands at its own position, in table order (the
// tables are in position order, so the list follows the column).
template <class Support>
std::vector<Support> readFlags(std::string_view column,
                               std::span<const FlagLetter<Support>> table) {
    std::vector<Support> values;
    for (const auto& flag : table) {
        if (flag.position < column.size() && column[flag.position] == flag.letter) {
            values.push_back(flag.value);
        }
    }
    return values;
}

// The JSON list of the words of values, given a table from value to word.
template <class Support, std::size_t N>
HandlerJSON::Value supportWords(const std::vector<Support>& values,
                                const std::pair<Support, std::string_view> (&words)[N]) {
    HandlerJSON::Value list = HandlerJSON::Value::array();
    for (const auto value : values) {
        for (const auto& [candidate, word] : words) {
            if (candidate == value) {
                list.push_back(std::string(word));
            }
        }
    }
    return list;
}

// The entries of a listing of flag column, name and description (codecs,
// decoders, encoders, formats): pattern's groups Support, Format and
// Description, as Entry{format, description, support}.
template <class Entry, class Support, std::size_t N>
std::optional<std::vector<Entry>>
readFlaggedEntries(std::string_view listing, std::string_view pattern,
                   const FlagLetter<Support> (&flags)[N], std::string_view failureMessage) {
    const auto matches = matchListing(listing, pattern, failureMessage);
    if (!matches) {
        return std::nullopt;
    }
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < matches->count(); ++i) {
        entries.push_back({(*matches)(i, "Format"), (*matches)(i, "Description"),
                           readFlags<Support>((*matches)(i, "Support"), flags)});
    }
    return entries;
}

// Those entries as JSON: "format", "description" and the words of "support".
template <class Entry, class Support, std::size_t N>
HandlerJSON::Value flaggedEntriesJSON(const std::vector<Entry>& entries,
                                      const std::pair<Support, std::string_view> (&words)[N]) {
    HandlerJSON::Value list = HandlerJSON::Value::array();
    for (const auto& entry : entries) {
        list.push_back({{"format", entry.format},
                        {"description", entry.description},
                        {"support", supportWords(entry.support, words)}});
    }
    return list;
}

} // namespace cinderjob
