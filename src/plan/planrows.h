// SPDX-License-Identifier: MIT
#pragma once
// What each row of a plan, in either form, must be to be read: its fields checked one by one,
// the target that all rows share, and the names of the columns. Each check that fails says
// why and on which line, and leaves the plan unread.

#include "planfile.h"
#include "plancolumns.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace planreading {
// A row's fields as the file gives them, in the plan's column order, before they are checked.
using Fields = std::array<std::string, plancolumns::columnCount>;

// "line N: ", which begins each error.
std::string lineText(int line);
// Sets *error to the message on that line; false, for the failed step.
bool fail(std::string *error, int line, const std::string &message);

// Which column each name of the first line (or each key of a row in JSON) is; `journal`
// tells whether it is a journal's.
bool takeHeader(const std::vector<std::string> &names, std::array<int, plancolumns::columnCount> &positions,
                bool &journal, std::string *error);
// The target of a row, which must be every row's.
bool takeTarget(Plan &plan, const std::string &target, int line, std::string *error);
// The row of those fields, each checked.
bool takeRow(const Fields &fields, int line, PlanRow &row, std::string *error);

// The two forms' readers; readPlan() picks one.
std::optional<Plan> readCsvPlan(std::string_view text, std::string *error);
std::optional<Plan> readJsonPlan(std::string_view text, std::string *error);
} // namespace planreading
