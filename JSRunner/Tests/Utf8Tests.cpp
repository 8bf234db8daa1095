// The UTF-8 ⇄ UTF-16 conversions at the edges of the runner: strict decoding
// of script files and lossless (or U+FFFD) encoding of printed text.
#include "Utf8.h"

#include <gtest/gtest.h>

namespace {

using jsrunner::appendUtf8;
using jsrunner::utf16FromUtf8;

// An empty optional in text means that the bytes must be rejected.
struct DecodeCase {
    std::string name;
    std::string bytes;
    std::optional<std::u16string> text;
};

void PrintTo(const DecodeCase& testCase, std::ostream* os) {
    *os << testCase.name;
}

class Utf8Decoding : public ::testing::TestWithParam<DecodeCase> {};

// Comparing optionals keeps rejection apart from empty text: the "empty" row must give a string of
// length 0, not nothing.
TEST_P(Utf8Decoding, decodesOrRejects) {
    EXPECT_EQ(utf16FromUtf8(GetParam().bytes), GetParam().text);
}

// Valid rows sit on the edges of the ranges: E0 A0 80 is 800, the smallest three-byte value, and
// F4 8F BF BF is 10FFFF, the largest of all. The NUL rows give a length of 3, since a plain
// literal would stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Decoding,
    ::testing::Values(DecodeCase{"empty", "", u""}, DecodeCase{"ascii", "a=1;", u"a=1;"},
                      DecodeCase{"nul", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
                      DecodeCase{"twoByte", "\xC3\xA9", u"\u00E9"},
                      DecodeCase{"threeByteBoundaries", "\xE0\xA0\x80\xEF\xBF\xBF",
                                 u"\u0800\uFFFF"},
                      DecodeCase{"fourByteToSurrogatePair", "\xF0\x9F\x98\x80", u"\U0001F600"},
                      DecodeCase{"largestCodePoint", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
                      DecodeCase{"strayContinuation", "\x80", std::nullopt},
                      DecodeCase{"invalidLead", "\xF8\x88\x80\x80\x80", std::nullopt},
                      DecodeCase{"overlongSlash", "\xC0\xAF", std::nullopt},
                      DecodeCase{"overlongThreeByte", "\xE0\x80\xAF", std::nullopt},
                      DecodeCase{"overlongFourByte", "\xF0\x80\x80\xAF", std::nullopt},
                      DecodeCase{"encodedSurrogate", "\xED\xA0\x80", std::nullopt},
                      DecodeCase{"beyondUnicode", "\xF4\x90\x80\x80", std::nullopt},
                      DecodeCase{"truncatedAtEnd", "ab\xE2\x82", std::nullopt},
                      DecodeCase{"continuationMissing", "\xE2\x82x", std::nullopt}),
    [](const auto& info) { return info.param.name; });

struct EncodeCase {
    std::string name;
    std::u16string text;
    std::string bytes;
};

void PrintTo(const EncodeCase& testCase, std::ostream* os) {
    *os << testCase.name;
}

class Utf8Encoding : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Utf8Encoding, appendsUtf8) {
    // The prefix shows that the function adds to out and does not replace what is there.
    std::string out = "> ";
    appendUtf8(out, GetParam().text);
    EXPECT_EQ(out, "> " + GetParam().bytes);
}

// A reversed pair is two lone surrogates, so it gives two U+FFFD. In "loneLow" the literal is
// split because b is a hex digit and would be read as part of the \xBD escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Encoding,
    ::testing::Values(
        EncodeCase{"ascii", u"print", "print"},
        EncodeCase{"mixedWidths", u"\u00E9\u0800\uFFFF", "\xC3\xA9\xE0\xA0\x80\xEF\xBF\xBF"},
        EncodeCase{"surrogatePair", u"\U0001F600\U0010FFFF", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
        EncodeCase{"loneHigh", std::u16string{u'a', char16_t(0xD800)}, "a\xEF\xBF\xBD"},
        EncodeCase{"loneLow", std::u16string{char16_t(0xDC00), u'b'},
                   "\xEF\xBF\xBD"
                   "b"},
        EncodeCase{"reversedPair", std::u16string{char16_t(0xDC00), char16_t(0xD800)},
                   "\xEF\xBF\xBD\xEF\xBF\xBD"}),
    [](const auto& info) { return info.param.name; });

} // namespace
