// SPDX-License-Identifier: MIT
#pragma once
// How the checker's benchmark runs a program and tells what it measured.

#include <string>
#include <vector>

constexpr int runs = 5;

struct Run
{
    double seconds;
    long peakKiB;
    int status;
};

// Runs a program with its output thrown away, on the first `processors` processors.
Run runOn(int processors, const std::vector<std::string> &command);
// The median of the runs; the peak memory is the largest seen.
Run median(std::vector<Run> all);
// A ratio of two medians, told against its target.
bool report(const char *what, const Run &measured, const char *peer, double peerSeconds, double target);
// The processors this process may run on.
int processorCount();
