// SPDX-License-Identifier: MIT
#pragma once
// The journal that an apply writes as it renames, from which the renames can be undone.

#include "planfile.h"
#include "platform/walk.h"

#include <cstdint>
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
    bool create(const platform::Folder &folder, const std::string &planName, const Plan &plan,
                std::string *problem);
    const std::string &name() const { return fileName; }
    const std::string &problem() const { return lastProblem; }

    // Records that the entries are about to get their new names: the rows of the undo.
    bool record(const std::vector<const PlanRow *> &rows);
    // Takes back the last record's rows from that one on: their renames were not made.
    bool forgetFrom(std::size_t row);
    // Records, after the last record, that the row's entry is about to move aside under a
    // temporary name on its way to its new one: an undo finds it there if the apply ends in
    // between. Taken back once the entry has left that name.
    bool recordAside(const PlanRow &row, const std::string &aside);
    bool forgetAside();
    // Puts the journal on the disc and closes it.
    bool finish();

private:
    platform::Folder::NewFile file;
    std::string fileName, target, lastProblem;
    PlanFormat format = PlanFormat::Csv;
    // The row of the undo that gives the entry its name back, written after those before it.
    std::string undoRow(const PlanRow &row, std::size_t before) const;

    std::vector<std::uint64_t> recordStarts; // where each row of the last record begins
    std::uint64_t asideStart = 0;            // where the row of an entry moved aside begins
    std::size_t rowsWritten = 0;
};
