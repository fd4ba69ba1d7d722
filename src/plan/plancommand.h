#pragma once
// brevitool-check's --plan and --apply: what they write on the terminal and their exit status.

#include "core/targets.h"
#include "planfile.h"

#include <QString>

#include <vector>

// Writes the plan's rows to the file, replacing it whole or not at all. Returns whether it
// was written; a reason goes to the standard error when it was not.
bool savePlan(const QString &path, const std::vector<PlanRow> &rows, PlanFormat format);

// Applies the plan or journal in the file, showing its progress when `showProgress`, and
// returns the exit status: 0 when every row is done, 1 when some are not, 2 when the file is
// no plan or its journal cannot be written.
int applyPlanFile(const QString &path, const DiscTarget &target, bool showProgress);
