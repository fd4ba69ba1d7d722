// SPDX-License-Identifier: MIT
#include "journal.h"

bool Journal::create(const platform::Folder &folder, const std::string &planName, const Plan &plan,
                     std::string *problem)
{
    format = plan.format;
    target = plan.target;
    const std::string base = planName + ".journal";
    for (int number = 1; !file.isOpen(); ++number) {
        fileName = number == 1 ? base : base + "-" + std::to_string(number);
        if (const platform::Status made = folder.createFile(fileName, file);
            !platform::succeeded(made, *problem) && (!made.nameTaken() || number == 1000))
            return false;
    }
    if (!platform::succeeded(file.append(format == PlanFormat::Json ? std::string("[") : csvPlanHeader(true)), *problem)) {
        file = {};
        folder.remove(fileName);
        return false;
    }
    return true;
}

bool Journal::record(const std::vector<const PlanRow *> &rows)
{
    // The undo renames each entry from its new name back to its name. In JSON each row is a
    // line of its own, its separator before it: a journal cut short by a kill ends after a
    // whole row or within the last one, and reads back as the rows before the cut.
    recordStarts.clear();
    std::string lines;
    for (const PlanRow *row : rows) {
        recordStarts.push_back(file.size() + lines.size());
        lines += undoRow(*row, rowsWritten + recordStarts.size() - 1);
    }
    if (!platform::succeeded(file.append(lines), lastProblem))
        return false;
    rowsWritten += rows.size();
    return true;
}

std::string Journal::undoRow(const PlanRow &row, std::size_t before) const
{
    std::string line = format == PlanFormat::Json ? (before == 0 ? "\n" : ",\n") : "";
    PlanRow back = row;
    std::swap(back.name, back.newName);
    appendPlanRow(line, back, target, format, true);
    return line;
}

bool Journal::recordAside(const PlanRow &row, const std::string &aside)
{
    // The undo's row moves the entry from the temporary name back to its name.
    PlanRow moved = row;
    moved.newName = aside;
    asideStart = file.size();
    if (!platform::succeeded(file.append(undoRow(moved, rowsWritten)), lastProblem))
        return false;
    ++rowsWritten;
    return true;
}

bool Journal::forgetAside()
{
    --rowsWritten;
    return platform::succeeded(file.truncate(asideStart), lastProblem);
}

bool Journal::forgetFrom(std::size_t row)
{
    rowsWritten -= recordStarts.size() - row;
    return platform::succeeded(file.truncate(recordStarts[row]), lastProblem);
}

bool Journal::finish()
{
    const std::string end = format == PlanFormat::Csv ? "" : rowsWritten ? "\n]\n" : "]\n";
    return platform::succeeded(file.append(end), lastProblem) && platform::succeeded(file.finish(), lastProblem);
}
