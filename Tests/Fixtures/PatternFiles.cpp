/*
 * Produces test data in which each byte depends only on its offset, so memory and file versions of
 * the same size hold the same bytes.
 */
#include "PatternFiles.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace orvane::fixtures {
namespace {

// The first term repeats every 256 bytes; the second shifts it by one every 4099, so byte 4099 is
// 138 instead of 137.
char patternByte(std::int64_t i) { return static_cast<char>((i * 131 + i / 4099) & 0xff); }

} // namespace

std::string patternBytes(std::int64_t size) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    for (std::int64_t i = 0; i < size; ++i)
        bytes[static_cast<std::size_t>(i)] = patternByte(i);
    return bytes;
}

void writePatternFile(const std::filesystem::path& path, std::int64_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    constexpr std::int64_t blockSize = 1 << 20;
    std::string block;
    for (std::int64_t offset = 0; offset < size; offset += blockSize) {
        // The last block may be shorter: 2500000 bytes are written as 1048576, 1048576 and 402848.
        const std::int64_t length = std::min(blockSize, size - offset);
        block.resize(static_cast<std::size_t>(length));
        for (std::int64_t i = 0; i < length; ++i)
            block[static_cast<std::size_t>(i)] = patternByte(offset + i);
        out.write(block.data(), static_cast<std::streamsize>(length));
    }
    // A failed open or write leaves the stream in its failed state, so one check after the loop
    // reports both.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace orvane::fixtures
