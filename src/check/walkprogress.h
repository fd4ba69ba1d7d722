// SPDX-License-Identifier: MIT
#pragma once
// How far a long walk of trees is, shown on the terminal's line while it runs: a person at a
// terminal sees it, a script's log stays clean.

#include <QElapsedTimer>

#include <cstdint>
#include <cstdio>

class WalkProgress
{
public:
    // `one` and `many` say what is counted: "finding" and "findings", say. Shown on `out`
    // only where `shown`.
    WalkProgress(bool shown, const char *one, const char *many, std::FILE *out = stderr);
    // Clears the line if anything was shown on it.
    ~WalkProgress();
    WalkProgress(const WalkProgress &) = delete;
    WalkProgress &operator=(const WalkProgress &) = delete;

    // Shows the counts, once the walk has taken a second.
    void show(std::uint64_t entries, std::uint64_t found);
    // Clears what was shown, for what is written next.
    void clear();
    // Seconds since the walk began.
    double seconds() const { return clock.elapsed() / 1000.0; }

private:
    const bool shown;
    const char *const one;
    const char *const many;
    std::FILE *const out;
    bool lineShown = false;
    QElapsedTimer clock;
};
