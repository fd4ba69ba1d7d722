// SPDX-License-Identifier: MIT
#pragma once
// Applying a plan, or undoing one through its journal: each entry renamed in its folder with
// the platform's rename that never replaces, once it is checked to be the entry the plan saw.

#include "core/targets.h"
#include "journal.h"
#include "planfile.h"
#include "platform/walk.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What keeps the plan from being applied as a whole, each with its line: a new name the target
// cannot hold, an entry renamed twice, two new names that are one on the disc (letter case
// ignored) or one with a name kept. Nothing for a journal, whose names go back to what was.
// So is a folder to rename on a volume whose driver loses what renamed folders hold.
std::vector<std::string> planProblems(const Plan &plan, const DiscTarget &target);

struct ApplyCounts
{
    std::uint64_t renamed = 0;
    std::uint64_t failed = 0;
    std::uint64_t unchanged = 0; // rows whose new name is their name
};

// Applies the rows, deepest folders first (for a journal: its last row first), so that no
// folder is renamed before the entries in it. Each folder is reached from its row's tree one
// name at a time, never through a link. A plan that belongs to another user than the one applying
// it renames only in folders of the plan's owner. Each row that fails is told to `failed` with
// its reason, and the rest go on; `progress` hears of every row. False when the journal cannot
// be written: then nothing more is renamed. planProblems() has found nothing in the plan.
bool applyPlan(const Plan &plan, std::uint32_t planOwner, Journal &journal,
               ApplyCounts &counts,
               const std::function<void(const PlanRow &, const std::string &)> &failed,
               const std::function<void(std::uint64_t done)> &progress);
