// SPDX-License-Identifier: MIT
#pragma once
// brevitool-check's --plan and --apply: what they write on the terminal and their exit status.

#include "check/treewalk.h"
#include "core/targets.h"
#include "planfile.h"

#include <memory>
#include <vector>

// Writes the plan that the walk's visitors (PlanGather) gathered to the file at that path (as
// bytes), replacing whatever has its name whole or not at all, never writing through a link;
// returns the exit status: 0 when nothing is to be renamed, 1 when something is, 2 when a
// folder could not be read or the plan not written.
int writePlanFile(const std::string &path, const std::vector<std::unique_ptr<FolderVisitor>> &visitors,
                  std::uint64_t entries, PlanFormat format);

// Applies the plan or journal in the file at that path (as bytes), for the target it names,
// which must be `target` where one is given; shows its progress when `showProgress`, and
// returns the exit status: 0 when every row is done, 1 when some are not, 2 when the file is
// no plan or its journal cannot be written.
int applyPlanFile(const std::string &path, const DiscTarget *target, bool showProgress);
