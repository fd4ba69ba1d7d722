// SPDX-License-Identifier: MIT
#pragma once
// Applying a plan, or undoing one through its journal: each entry renamed in its folder with
// the platform's rename that never replaces, once it is checked to be the entry the plan saw.

#include "core/targets.h"
#include "planfile.h"
#include "platform/walk.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The journal of an apply, beside its plan and in its format. Each rename is recorded in it
// before it is made, by a write that reaches the file at once, so that a process killed at any
// moment leaves a journal that names every rename done: undoing one that was recorded but not
// made, or that failed, finds the entry where it was and changes nothing.
class Journal
{
public:
    // Makes a new journal in the plan's folder, named for the plan: "PLAN.journal", or
    // "PLAN.journal-2" and so on when that is taken, never replacing anything nor following a
    // link. False, with the reason, when it cannot; then it leaves no file.
    bool create(const platform::OpenFolder &folder, const std::string &planName, const Plan &plan,
                std::string *problem);
    const std::string &name() const { return fileName; }
    const std::string &problem() const { return lastProblem; }

    // Records that the entries are about to get their new names: the rows of the undo.
    bool record(const std::vector<const PlanRow *> &rows);
    // Takes back the last record's rows from that one on: their renames were not made.
    bool forgetFrom(std::size_t row);
    // Puts the journal on the disc and closes it.
    bool finish();

private:
    std::optional<platform::OpenFolder::NewFile> file;
    std::string fileName, target, lastProblem;
    PlanFormat format = PlanFormat::Csv;
    std::vector<std::uint64_t> recordStarts; // where each row of the last record begins
    std::size_t rowsWritten = 0;
};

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
