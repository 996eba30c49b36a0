#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <time.h>

// The least, the median and the greatest of a bench's samples; zeros when there are none.
struct Spread
{
    double min = 0;
    double median = 0;
    double max = 0;
};

template <typename Samples> Spread spreadOf(Samples samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? Spread{} : Spread{samples.front(), samples[samples.size() / 2], samples.back()};
}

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

// The median processor time of this thread over repeated runs, in microseconds: on a shared,
// loaded machine it leaves out the time the thread waited for a core, which wall time counts
// more often in long runs than in short ones.
template <typename Work> double medianThreadMicroseconds(int runs, Work work)
{
    const auto now = [] {
        timespec time{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return double(time.tv_sec) * 1e6 + double(time.tv_nsec) / 1e3;
    };
    std::vector<double> samples;
    samples.reserve(size_t(runs));
    for (int i = 0; i < runs; ++i) {
        const double start = now();
        work();
        samples.push_back(now() - start);
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// One run of the work timed by both clocks at once: the processor time of this thread and the
// wall time, in microseconds.
struct TimedRun
{
    double processor = 0;
    double wall = 0;
};

template <typename Work> TimedRun timedRun(Work work)
{
    timespec start{};
    timespec end{};
    QElapsedTimer wall;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    wall.start();
    work();
    const double wallMicroseconds = double(wall.nsecsElapsed()) / 1000.0;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    return {double(end.tv_sec - start.tv_sec) * 1e6 + double(end.tv_nsec - start.tv_nsec) / 1e3, wallMicroseconds};
}

inline void report(const char *name, double microseconds)
{
    std::printf("%-48s %12.1f µs\n", name, microseconds);
}
