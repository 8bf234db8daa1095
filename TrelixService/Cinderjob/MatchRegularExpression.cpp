/*
 * Validates a chunk as UTF-8, compiles the pattern with PCRE2 and collects the matches as byte
 * ranges into a private copy of the chunk. All matching happens in make; the accessors only look
 * up a group's number by name and cut its range out of the copy. The validation must precede the
 * matching, which runs with PCRE2's own check turned off.
 */
#include "Cinderjob/MatchRegularExpression.h"

// Must be defined before pcre2.h is included: it makes the unsuffixed pcre2 names mean the 8-bit
// library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <memory>
#include <pcre2.h>

namespace cinderjob {
namespace {

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct CompileContextDeleter {
    void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};

// Reads the table PCRE2 keeps inside the compiled pattern: entries of equal size, each a two-byte
// group number, high byte first, then the zero-terminated name. Bytes 0 and 3 before a name give
// group 3. The names are copied, so they outlive the code.
std::vector<std::pair<std::string, int>> groupNames(const pcre2_code* code) {
    std::uint32_t count = 0;
    std::uint32_t entrySize = 0;
    PCRE2_SPTR table = nullptr;
    pcre2_pattern_info(code, PCRE2_INFO_NAMECOUNT, &count);
    pcre2_pattern_info(code, PCRE2_INFO_NAMEENTRYSIZE, &entrySize);
    pcre2_pattern_info(code, PCRE2_INFO_NAMETABLE, &table);
    std::vector<std::pair<std::string, int>> names;
    for (std::uint32_t i = 0; i < count; ++i) {
        const PCRE2_SPTR entry = table + i * entrySize;
        const int number = (entry[0] << 8) | entry[1];
        names.emplace_back(reinterpret_cast<const char*>(entry + 2), number);
    }
    return names;
}

// Length of the UTF-8 sequence that starts at text[offset] (1 for a lone byte
// at the end), so a search after an empty match moves by whole characters.
std::size_t characterLength(const std::string& text, std::size_t offset) {
    // The lead byte alone decides the length, which holds only because make has validated the
    // text; offset must be below text.size().
    const auto lead = static_cast<unsigned char>(text[offset]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return std::min(length, text.size() - offset);
}

} // namespace

bool isValidUTF8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        std::uint32_t codePoint;
        // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 only code points
        // past U+10FFFF, so they fall to the refusal below, as does a stray continuation byte.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the chunk makes the whole chunk invalid.
        if (i + length > bytes.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            // Each continuation byte adds six bits: 0xC3 0xA9 starts as 3 and becomes 3 * 64 + 41
            // = 233, U+00E9.
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Catches overlong forms the lead byte does not reveal: 0xE0 0x80 0x80 decodes to 0, below
        // 0x800. Two-byte forms need no such test, since a lead of 0xC2 already gives at least
        // 0x80.
        if ((length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000) ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) {
            return false;
        }
        i += length;
    }
    return true;
}

// A name the pattern lacks also reads as empty text; use value to tell an unset group from one
// that matched nothing.
std::string MatchRegularExpression::Matches::operator()(std::size_t index,
                                                        std::string_view group) const {
    return value(index, group).value_or(std::string());
}

std::optional<std::string> MatchRegularExpression::Matches::value(std::size_t index,
                                                                  std::string_view group) const {
    for (const auto& [name, number] : names) {
        if (name != group) {
            continue;
        }
        // An index past the last match throws std::out_of_range, but only once the name has been
        // found.
        const auto& ranges = matches.at(index);
        if (static_cast<std::size_t>(number) >= ranges.size()) {
            return std::nullopt;
        }
        const auto [start, end] = ranges[static_cast<std::size_t>(number)];
        if (start == std::string::npos) {
            return std::nullopt;
        }
        return output.substr(start, end - start);
    }
    return std::nullopt;
}

std::optional<MatchRegularExpression>
MatchRegularExpression::make(std::string_view bytes, std::string_view pattern, Options options) {
    if (!isValidUTF8(bytes)) {
        return std::nullopt;
    }
    // Any Unicode line ending counts as a line end for "^", "$" and ".", as
    // in the platform's regular expressions.
    std::unique_ptr<pcre2_compile_context, CompileContextDeleter> context(
        pcre2_compile_context_create(nullptr));
    if (!context) {
        return std::nullopt;
    }
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANY);
    std::uint32_t compileOptions = PCRE2_UTF;
    if (options == Options::anchorsMatchLines) {
        compileOptions |= PCRE2_MULTILINE;
    }
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    std::unique_ptr<pcre2_code, CodeDeleter> code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), compileOptions,
                      &errorCode, &errorOffset, context.get()));
    if (!code) {
        return std::nullopt;
    }
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
        pcre2_match_data_create_from_pattern(code.get(), nullptr));
    if (!data) {
        return std::nullopt;
    }

    Matches result;
    result.output = std::string(bytes);
    result.names = groupNames(code.get());
    // The engine reads result.output in place, so result may be moved only after the loop. The
    // stored ranges are offsets, not pointers, and stay valid after that move.
    const auto& text = result.output;
    const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    std::size_t offset = 0;
    // The offset may equal the size, so that a pattern able to match empty text is still tried at
    // the very end.
    while (offset <= text.size()) {
        const int rc = pcre2_match(code.get(), subject, text.size(), offset, PCRE2_NO_UTF_CHECK,
                                   data.get(), nullptr);
        // No match, or the engine gave up (its match limit keeps a runaway
        // backtrack bounded): no further matches.
        if (rc < 0) {
            break;
        }
        const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data.get());
        const std::uint32_t pairs = pcre2_get_ovector_count(data.get());
        std::vector<Matches::Range> ranges;
        ranges.reserve(pairs);
        for (std::uint32_t i = 0; i < pairs; ++i) {
            const PCRE2_SIZE start = vector[2 * i];
            const PCRE2_SIZE end = vector[2 * i + 1];
            // rc is one more than the highest group that was set, while pairs covers every group
            // in the pattern. With three groups of which only the first matched, rc is 2 and pairs
            // is 4, so entries 2 and 3 become npos.
            if (i >= static_cast<std::uint32_t>(rc) || start == PCRE2_UNSET) {
                ranges.emplace_back(std::string::npos, std::string::npos);
            } else {
                ranges.emplace_back(start, end);
            }
        }
        const std::size_t matchStart = ranges[0].first;
        const std::size_t matchEnd = ranges[0].second;
        result.matches.push_back(std::move(ranges));
        if (matchEnd > matchStart) {
            offset = matchEnd;
        } else if (matchEnd < text.size()) {
            // Searching again from the end of an empty match would find the same match forever, so
            // step over one whole character; landing inside a sequence would break the engine's
            // UTF-8 assumption.
            offset = matchEnd + characterLength(text, matchEnd);
        } else {
            break;
        }
    }
    return MatchRegularExpression(std::move(result));
}

} // namespace cinderjob
