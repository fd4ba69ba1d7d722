// SPDX-License-Identifier: MIT
#pragma once
// The checker's plans and their apply, measured against its check and a plain loop of renames.

#include <string>

// The plan of a tree against its check, on two processors and on all.
bool measurePlan(const std::string &program, const std::string &tree, const std::string &plan,
                 int all, double target);
// The check of a tree for every target at once against its check for Joliet alone, and
// against its checks for each target, one after the other.
bool measureAllTargets(const std::string &program, const std::string &tree, int all, double target,
                       double besideEach);
// 10,000 files of long names in 10 folders, renamed by --apply, and back by its journal.
bool measureApply(const std::string &program, const std::string &root);
