/*
 * Keeps a weighted average of observed bit rates in the defaults under one key: record updates it,
 * startBudget halves and clamps it, and ThroughputRecorder drops repeats before they reach record.
 */
#include "Streams/Throughput.h"

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

double storedEstimate(const Defaults& defaults) {
    const double estimate = defaults.get<double>(QString::fromLatin1(Throughput::key), 0.0);
    // Not a number compares false, so it counts as no estimate too.
    return estimate > 0 ? estimate : 0;
}

} // namespace

std::int64_t Throughput::startBudget(const Defaults& defaults) {
    const double estimate = storedEstimate(defaults);
    if (!(estimate > 0))
        return 3'000'000;
    const double half = estimate / 2;
    return static_cast<std::int64_t>(half < 1'000'000 ? 1'000'000 : std::min(half, 8'000'000.0));
}

void Throughput::record(double bitsPerSecond, Defaults& defaults) {
    if (!std::isfinite(bitsPerSecond) || !(bitsPerSecond > 100'000))
        return;
    const double estimate = storedEstimate(defaults);
    // With 5,000,000 stored, a sample of 10,000,000 gives 4,000,000 + 3,000,000 = 7,000,000;
    // without an estimate the sample is taken whole.
    const double next = estimate > 0 ? 0.4 * bitsPerSecond + 0.6 * estimate : bitsPerSecond;
    defaults.set(QString::fromLatin1(key), next);
}

bool ThroughputRecorder::observe(std::int64_t observation, double bitsPerSecond) {
    if (last_ == observation)
        return false;
    // A sample that record ignores still counts as seen, and observe returns true for it.
    last_ = observation;
    Throughput::record(bitsPerSecond, defaults_);
    return true;
}

} // namespace orvane
