// What the list-motion benchmarks share: the cost of one piece of work on
// the window's thread (wall and processor time), the slowest and median of
// a set of them, and the sample library entries they fill lists with.
#pragma once

#include "BenchmarkTiming.h"
#include "Models/LibraryEntry.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace orvane::benchmarks {

// What one piece of work took on the window's thread.
struct Cost {
    double wall = 0;
    double processor = 0;
};

inline Cost measure(const auto& work) {
    const auto start = std::chrono::steady_clock::now();
    const double startProcessor = threadSeconds();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            threadSeconds() - startProcessor};
}

// The slowest and the median of a set of costs, in milliseconds, each
// measure sorted on its own.
struct Spread {
    double slowest = 0;
    double median = 0;
};

inline Spread spread(std::vector<double> values) {
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    return {values.back() * 1000, values[values.size() / 2] * 1000};
}

// Costs gathered over rounds, wall and processor apart.
struct Costs {
    std::vector<double> wall, processor;
    void add(const Cost& cost) {
        wall.push_back(cost.wall);
        processor.push_back(cost.processor);
    }
    std::size_t size() const { return wall.size(); }
    Spread wallSpread() const { return spread(wall); }
    Spread processorSpread() const { return spread(processor); }
};

inline LibraryEntry sampleEntry(int i) {
    VideoMeta meta;
    meta.id = QStringLiteral("v%1").arg(i, 10, 10, QLatin1Char('0'));
    meta.title = QStringLiteral("A fairly ordinary video title number %1 with some words").arg(i);
    meta.channel = QStringLiteral("Channel %1").arg(i % 300);
    meta.duration = 300 + i % 3000;
    return LibraryEntry::create(meta.id, meta, Date::fromReferenceSeconds(700000000 + i));
}

} // namespace orvane::benchmarks
