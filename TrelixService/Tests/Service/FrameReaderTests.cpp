// The frame reader (limits, split and merged frames) and the empty-JSON test.
#include "Support/EmptyJSON.h"
#include "Support/FrameReader.h"

#include <gtest/gtest.h>

using trelix::FrameReader;

namespace {

// Writes the length as four bytes, most significant first, so header(5) is 00 00 00 05.
std::string header(std::uint32_t n) {
    return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
            static_cast<char>(n)};
}

// The length counts the payload alone, without the four header bytes.
std::string frame(const std::string& payload) {
    return header(static_cast<std::uint32_t>(payload.size())) + payload;
}

} // namespace

TEST(FrameReaderTest, IncompleteFramesWait) {
    FrameReader reader;
    // The explicit count is needed: built from the literal alone, the string would end at its
    // first zero byte and be empty.
    reader.append(std::string("\0\0\0", 3));
    EXPECT_TRUE(reader.drain().empty());
    EXPECT_EQ(reader.buffer.size(), 3u);

    reader.buffer.clear();
    reader.append(header(5) + "ab");
    EXPECT_TRUE(reader.drain().empty());
    reader.append("cde");
    auto frames = reader.drain();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], "abcde");
    EXPECT_TRUE(reader.buffer.empty());
}

TEST(FrameReaderTest, MergedFramesComeInOrder) {
    FrameReader reader;
    std::string third = frame("third");
    // The third frame is 4 + 5 = 9 bytes. Its first six are the header and "th", which must stay
    // in the buffer.
    reader.append(frame("{}") + frame("[1,2]") + third.substr(0, 6));
    auto frames = reader.drain();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], "{}");
    EXPECT_EQ(frames[1], "[1,2]");
    EXPECT_EQ(reader.buffer, third.substr(0, 6));
}

TEST(FrameReaderTest, OneByteAtATime) {
    FrameReader reader;
    // The frames take 4 + 7 and 4 + 1 bytes, so only the 11th and the 16th append complete one.
    std::string stream = frame("{\"a\":1}") + frame("x");
    std::vector<std::string> all;
    for (char c : stream) {
        reader.append(std::string(1, c));
        for (auto& f : reader.drain())
            all.push_back(f);
    }
    EXPECT_EQ(all, (std::vector<std::string>{"{\"a\":1}", "x"}));
}

TEST(FrameReaderTest, BadLengthsDesynchronise) {
    // Zero, one more than the largest length accepted, and the largest value the header can hold.
    for (std::uint32_t bad : {0u, 0x4000001u, 0xffffffffu}) {
        FrameReader reader;
        reader.append(frame("ok") + header(bad) + "zz");
        try {
            reader.drain();
            ADD_FAILURE() << "no failure for length " << bad;
        } catch (const FrameReader::Desynchronised& e) {
            EXPECT_EQ(e.length, bad);
            // The offending header stays at the front; the good frame before it is gone.
            EXPECT_EQ(reader.buffer.substr(0, 4), header(bad));
        }
    }
    // A length equal to the limit is legal. With only seven payload bytes present, the frame
    // counts as incomplete, not as an error.
    FrameReader atLimit;
    atLimit.append(header(0x4000000) + "partial");
    EXPECT_NO_THROW(atLimit.drain());
}

TEST(EmptyJSONTest, BlanksAnywhere) {
    for (const char* yes : {"{}", "[]", " { } ", "\t[\r\n]\n", "\n{\t}"})
        EXPECT_TRUE(trelix::isEmptyJSON(yes)) << yes;
    // A form feed is not among the blanks accepted, and text after a complete value spoils the
    // match.
    for (const char* no : {"", "null", "{\"a\":1}", "{}x", "{ ]", "[ ] []", "{\f}"})
        EXPECT_FALSE(trelix::isEmptyJSON(no)) << no;
}
