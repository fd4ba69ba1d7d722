// SPDX-License-Identifier: MIT
#pragma once
// A plan of renames as brevitool-check writes and reads it: one row an entry, with the folder
// it is in, its name, the name it is to get, what identifies it (device, inode, type), the
// tree it was found in (a folder given to --plan) and the target the plan was made for.
// Applying it renames nothing outside those trees.
// Paths and names are shown as the findings show them, so a plan opens in a spreadsheet or an
// editor and still says exactly which bytes each name has.
//
// A journal has the same form, its third column called old-name: written as a plan is
// applied, one row a rename before it is made, it is undone from its last row back.

#include "platform/files.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct PlanRow
{
    std::string folder;  // bytes: the path of the folder the entry is in: the tree or below it
    std::string tree;    // bytes: the path of the tree, as --plan was given it
    std::string name;    // bytes: its name now
    std::string newName; // bytes: the name it is to get
    platform::EntryIdentity identity;
    int line = 0;        // the line of the file where the row begins, once read
};

enum class PlanFormat
{
    Csv,
    Json,
};

struct Plan
{
    std::vector<PlanRow> rows;
    bool journal = false;
    std::string target; // the name of the target, the same in every row; empty for no rows
    PlanFormat format = PlanFormat::Csv; // the form it was read in, which its journal takes
};

// The first line of a plan or a journal in CSV, and one row of either in either form.
std::string csvPlanHeader(bool journal);
void appendPlanRow(std::string &out, const PlanRow &row, const std::string &target, PlanFormat format,
                   bool journal = false);

// Appends the text of these rows, one after the other, as a plan has them: the parts of a
// plan that can be made apart (one a folder, say), and then put together by writePlanText.
void appendPlanRows(std::string &text, const std::vector<PlanRow> &rows, const std::string &target,
                    PlanFormat format);

// Writes the whole text of a plan made of the texts of its rows, in order (none empty), part
// by part through `write`; false as soon as a part cannot be written.
bool writePlanText(const std::vector<std::string_view> &rowTexts, PlanFormat format,
                   const std::function<bool(std::string_view)> &write);

// Reads a plan or a journal, in CSV, or JSON when it begins with "[". Nothing when any part
// of it is not as a plan has it; then *error says what, and on which line.
std::optional<Plan> readPlan(std::string_view text, std::string *error);
