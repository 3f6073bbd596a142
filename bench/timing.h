#pragma once
// Repeated timing for the in-process benchmarks: the median, fastest and slowest of the runs.

#include <algorithm>
#include <chrono>
#include <vector>

namespace korvex::bench {

struct Timing {
    double median = 0, min = 0, max = 0; // milliseconds
};

template <typename F> Timing timeIt(int iterations, F&& f) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> samples;
    for (int i = 0; i < iterations; ++i) {
        const auto t0 = Clock::now();
        f();
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples.front(), samples.back()};
}

} // namespace korvex::bench
