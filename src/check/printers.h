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
#include <vector>

enum class OutputFormat
{
    Text,
    Csv,
    Json,
};

// Formats findings in one format. It keeps no state of its own, so that threads may share it.
class FindingPrinter
{
public:
    static std::unique_ptr<FindingPrinter> forFormat(OutputFormat format);
    virtual ~FindingPrinter() = default;

    // What comes before the first finding, and after the last.
    virtual std::string head() const { return {}; }
    virtual std::string tail([[maybe_unused]] bool anyFound) const { return {}; }
    // Whether append() asks for the bytes of the path as well as its shown form.
    virtual bool showsPathBytes() const { return false; }
    // Appends one finding; `first` for the first of the whole output.
    virtual void append(std::string &text, const Finding &finding, const FindingText &shown, bool first) const = 0;
};

// Writes the findings, taken in `order`, to `out`: with more than one thread, formatted in
// runs of their own on up to `threads` threads, a run a thread and two more ahead of the
// output at most, and written in order. False when writing failed.
bool printFindings(std::FILE *out, const FindingPrinter &printer, const FindingList &findings,
                   const std::vector<std::uint32_t> &order, int threads);

// How many findings of each kind there were, for the summary.
using KindCounts = std::array<std::uint64_t, findingKindCount>;

// The line that sums up a check: "brevitool-check: 1,234 entries checked, 3 long-name in 0.12 s"
// ("1 entry checked").
QString summary(std::uint64_t entries, const KindCounts &counts, double seconds);
