// SPDX-License-Identifier: MIT
#pragma once
// brevitool-check's check of whole trees: the walk with the name rules, the findings written
// in order in one format, the summary, and the exit status.

#include "namerules.h"
#include "printers.h"

#include <string>
#include <vector>

// The findings the rules make of everything below the folders (as bytes), in no order, with
// the visitors that keep their folders, names and details: they live as long as the findings
// are used.
struct TreeFindings
{
    std::vector<std::unique_ptr<NameRules>> rules;
    FindingList findings;
    std::uint64_t entries = 0;
};
TreeFindings findingsOf(const std::vector<std::string> &folders, const CheckRules &rules, bool showProgress);

// Checks the trees and writes the findings to standard output in the format, and the summary
// for text; returns the exit status: 0 when nothing was found, 1 when something was, 2 when a
// folder could not be read or the findings not written.
int checkTrees(const std::vector<std::string> &folders, const CheckRules &rules, OutputFormat format,
               bool showProgress);
