// Reads a wide object (an engine reply or a page's data with tens of
// thousands of keys) through the strict JSON layer and prints the time of its
// parse and of a decode of a few of its keys, next to a parse into an
// insertion-ordered object, whose key lookups scan.
//
//   JsonParseBenchmark [keys] [rounds]
#include "BenchmarkTiming.h"
#include "Platform/Json/Json.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace orvane;

namespace {

struct Wide {
    QString title;
    std::int64_t last = 0;

    static Wide fromJson(const json::ObjectReader& r) {
        return {r.required<QString>("title"), r.required<std::int64_t>("k_last")};
    }
};

std::string wideObject(int keys) {
    std::string text = "{\"title\":\"wide\"";
    for (int i = 0; i < keys; ++i)
        text += ",\"k_" + std::to_string(i) + "\":" + std::to_string(i);
    text += ",\"k_last\":" + std::to_string(keys) + "}";
    return text;
}

} // namespace

int main(int argc, char** argv) {
    const int keys = argc > 1 ? std::atoi(argv[1]) : 80000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string text = wideObject(keys);

    const double parse = benchmarks::bestOf(rounds, [&] {
        if (json::parse(text).size() != static_cast<std::size_t>(keys) + 2)
            std::abort();
    });
    const double decode = benchmarks::bestOf(rounds, [&] {
        if (json::decode<Wide>(std::string_view(text)).last != keys)
            std::abort();
    });
    const double ordered = benchmarks::bestOf(rounds, [&] {
        if (json::Value::parse(text).size() != static_cast<std::size_t>(keys) + 2)
            std::abort();
    });
    std::printf("object of %d keys, %.2f MB, best of %d rounds\n", keys, text.size() / 1e6, rounds);
    std::printf("json::parse                %9.1f ms\n", parse * 1000);
    std::printf("json::decode of two keys   %9.1f ms\n", decode * 1000);
    std::printf("ordered parse (scans keys) %9.1f ms\n", ordered * 1000);
    return 0;
}
