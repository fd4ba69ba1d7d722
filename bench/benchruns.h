// SPDX-License-Identifier: MIT
#pragma once
// The runs of a benchmark: a program timed on some processors, its output thrown away, and the
// median of several runs told against a target.

#include <string>
#include <vector>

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
