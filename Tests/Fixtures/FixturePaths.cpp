#include "FixturePaths.h"

#include <cstdlib>

namespace orvane::fixtures {

namespace {

std::filesystem::path fromEnvironment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return (value && *value) ? std::filesystem::path(value) : std::filesystem::path(fallback);
}

} // namespace

std::filesystem::path fixturesDir() {
    return fromEnvironment("ORVANE_FIXTURES_DIR", ORVANE_FIXTURES_DIR);
}

std::filesystem::path pythonInterpreter() {
    return "/usr/bin/python3";
}

std::filesystem::path mediaCacheDir() {
    return fromEnvironment("ORVANE_MEDIA_CACHE", ORVANE_FIXTURES_MEDIA_CACHE);
}

std::filesystem::path builtScanHelper() {
    return ORVANE_FIXTURES_SCAN_HELPER;
}

} // namespace orvane::fixtures
