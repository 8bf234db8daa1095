// Runs one named-group regular expression over a chunk of driver output and
// keeps every non-overlapping match, left to right: the matcher all output
// handlers parse with.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cinderjob {

class MatchRegularExpression {
public:
    enum class Options {
        none,
        // "^" and "$" match at the start and end of every line.
        anchorsMatchLines,
    };

    struct Matches {
        // The chunk, decoded (it is valid UTF-8).
        std::string output;
        // Per match, the byte range of the whole match and of each group
        // (by group number); npos marks a group that took no part.
        using Range = std::pair<std::size_t, std::size_t>;
        std::vector<std::vector<Range>> matches;
        // Group names and their numbers.
        std::vector<std::pair<std::string, int>> names;

        std::size_t count() const { return matches.size(); }
        bool empty() const { return matches.empty(); }
        // The text of the named group in match `index`; empty when it took no
        // part (handlers ask only for groups their alternative always sets).
        std::string operator()(std::size_t index, std::string_view group) const;
        // The text of the named group, or nothing when it took no part.
        std::optional<std::string> value(std::size_t index, std::string_view group) const;
        // The whole text of match `index`.
        Range range(std::size_t index) const { return matches.at(index).at(0); }
    };

    // Nothing when bytes are not valid UTF-8 or the pattern does not compile.
    static std::optional<MatchRegularExpression>
    make(std::string_view bytes, std::string_view pattern, Options options = Options::none);

    const Matches& matches() const { return matches_; }

private:
    explicit MatchRegularExpression(Matches matches) : matches_(std::move(matches)) {}

    Matches matches_;
};

// True when bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool isValidUTF8(std::string_view bytes);

} // namespace cinderjob
