// SPDX-License-Identifier: MIT
#pragma once
// brevitool-check's --plan and --apply: what they write on the terminal and their exit status.

#include "check/treewalk.h"
#include "core/targets.h"
#include "planfile.h"

#include <QString>

#include <memory>
#include <vector>

// Writes the plan that the walk's visitors (PlanGather) gathered to the file, replacing it
// whole or not at all, and returns the exit status: 0 when nothing is to be renamed, 1 when
// something is, 2 when a folder could not be read or the plan not written.
int writePlanFile(const QString &path, const std::vector<std::unique_ptr<FolderVisitor>> &visitors,
                  std::uint64_t entries, PlanFormat format);

// Applies the plan or journal in the file, showing its progress when `showProgress`, and
// returns the exit status: 0 when every row is done, 1 when some are not, 2 when the file is
// no plan or its journal cannot be written.
int applyPlanFile(const QString &path, const DiscTarget &target, bool showProgress);
