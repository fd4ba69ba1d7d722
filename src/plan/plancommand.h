// SPDX-License-Identifier: MIT
#pragma once
// brevitool-check's --plan and --apply: what they write on the terminal and their exit status.

#include "core/targets.h"
#include "planfile.h"

#include <string>
#include <vector>

// Writes a plan of renames for everything below the folders (as bytes), read with `jobs`
// threads, for the target, to the file at that path (as bytes), replacing whatever has its
// name whole or not at all, never writing through a link; shows how far the walk is when
// `showProgress`. Returns the exit status: 0 when nothing is to be renamed, 1 when something
// is, 2 when a folder could not be read or the plan not written.
int writePlan(const std::vector<std::string> &folders, const DiscTarget &target, PlanFormat format, int jobs,
              const std::string &path, bool showProgress);

// Applies the plan or journal in the file at that path (as bytes), for the target it names,
// which must be `target` where one is given; shows its progress when `showProgress`, and
// returns the exit status: 0 when every row is done, 1 when some are not, 2 when the file is
// no plan or its journal cannot be written.
int applyPlanFile(const std::string &path, const DiscTarget *target, bool showProgress);
