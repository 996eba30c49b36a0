#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

// The median wall time of repeated runs, in microseconds.
template <typename Work> double medianMicroseconds(int runs, Work work)
{
    std::vector<double> samples;
    samples.reserve(size_t(runs));
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        samples.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

inline void report(const char *name, double microseconds)
{
    std::printf("%-48s %12.1f µs\n", name, microseconds);
}
