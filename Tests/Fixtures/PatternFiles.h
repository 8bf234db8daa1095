// Payloads of known bytes for transfer tests and benchmarks: any byte range
// of them can be checked, and they do not compress away.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace orvane::fixtures {

// size bytes of a pattern whose ranges differ from each other.
std::string patternBytes(std::int64_t size);

// Writes patternBytes(size) to path (in blocks, so gigabytes are fine).
void writePatternFile(const std::filesystem::path& path, std::int64_t size);

} // namespace orvane::fixtures
