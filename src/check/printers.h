// SPDX-License-Identifier: MIT
#pragma once
// The forms in which the tree checker writes its findings, one printer each, and the summary.

#include "findings.h"

#include <QString>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

enum class OutputFormat
{
    Text,
    Csv,
    Json,
};

// Writes findings, given in order, in one format, in large blocks.
class FindingPrinter
{
public:
    static std::unique_ptr<FindingPrinter> forFormat(OutputFormat format, std::FILE *out);
    explicit FindingPrinter(std::FILE *out) : out(out) {}
    virtual ~FindingPrinter() = default;

    virtual void write(const Finding &finding, const FindingPath &path) = 0;
    // Ends the output. False when it failed.
    bool finish();

protected:
    virtual void end() {}
    // Writes what has been kept when it has grown large.
    void flushWhenLarge();
    // Adds text that may be large, such as a path.
    void append(std::string_view large);

    std::string text;
    bool written = true;

private:
    void flush();

    std::FILE *const out;
};

// How many findings of each kind there were, for the summary.
using KindCounts = std::array<std::uint64_t, findingKindCount>;

// The line that sums up a check: "brevitool-check: 1,234 entries checked, 3 long-name in 0.12 s"
// ("1 entry checked").
QString summary(std::uint64_t entries, const KindCounts &counts, double seconds);
