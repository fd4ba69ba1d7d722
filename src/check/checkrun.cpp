// SPDX-License-Identifier: MIT
#include "checkrun.h"

#include "walkprogress.h"

#include <atomic>
#include <cstdio>

namespace {
TreeFindings findingsOf(const std::vector<std::string> &folders, const CheckRules &rules,
                        WalkProgress &progress)
{
    // Atomic because the visitors get this one counter while the progress display reads it during
    // the walk.
    std::atomic<std::uint64_t> found{0};
    TreeWalk walk(rules.jobs);
    TreeFindings result;
    // The factory makes separate visitors, each with its own findings, which are joined only after
    // the walk has returned.
    result.rules = walk.run(folders, [&] { return std::make_unique<NameRules>(rules, found); },
                            [&] { progress.show(walk.entriesRead(), found); });
    // The progress display is cleared before the caller writes its output.
    progress.clear();
    for (const std::unique_ptr<NameRules> &visitor : result.rules)
        visitor->takeFindings(result.findings);
    result.entries = walk.entriesRead();
    return result;
}
}

TreeFindings findingsOf(const std::vector<std::string> &folders, const CheckRules &rules, bool showProgress)
{
    WalkProgress progress(showProgress, "finding", "findings");
    return findingsOf(folders, rules, progress);
}

int checkTrees(const std::vector<std::string> &folders, const CheckRules &rules, OutputFormat format,
               bool showProgress)
{
    WalkProgress progress(showProgress, "finding", "findings");
    TreeFindings found = findingsOf(folders, rules, progress);
    KindCounts counts{};
    // Counted by kind for the summary and for the exit status below.
    for (const Finding &finding : found.findings)
        ++counts[size_t(finding.kind)];

    // The order is a list of positions in the findings, which themselves stay where they are.
    const std::vector<std::uint32_t> order = inOutputOrder(found.findings, rules.jobs);
    const bool written = printFindings(stdout, *FindingPrinter::forFormat(format), found.findings, order, rules.jobs);
    // The summary goes to standard error, so redirected output holds findings alone.
    if (format == OutputFormat::Text)
        std::fprintf(stderr, "%s\n", qPrintable(summary(found.entries, counts, progress.seconds())));
    if (!written) {
        std::perror("brevitool-check: cannot write the findings");
        return 2;
    }
    // An unreadable folder outranks other findings: three long names and one such folder give 2,
    // not 1.
    if (counts[size_t(FindingKind::Unreadable)] > 0)
        return 2;
    return found.findings.empty() ? 0 : 1;
}
