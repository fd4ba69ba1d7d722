// SPDX-License-Identifier: MIT
#include "planrows.h"

#include "core/shownname.h"
#include "core/targets.h"

#include <algorithm>
#include <charconv>

using namespace plancolumns;

namespace planreading {

std::string lineText(int line)
{
    return "line " + std::to_string(line) + ": ";
}

// Always false, so that a check can end with `return fail(...)`. The message is stored through
// `error` without a test for null, so each caller must hand in a real string.
bool fail(std::string *error, int line, const std::string &message)
{
    *error = lineText(line) + message;
    return false;
}

namespace {
// Turns the shown form of a field back into the exact bytes it stands for. `bytes` is set only
// when the whole field decodes; on failure it keeps what it had.
bool takeName(const std::string &shown, std::string &bytes, const char *what, int line,
              std::string *error)
{
    std::optional<std::string> exact = nameFromShown(shown);
    if (!exact)
        return fail(error, line, std::string("the ") + what
                    + " is not UTF-8, or has a backslash that is neither \\\\ nor \\xNN");
    bytes = std::move(*exact);
    return true;
}

// A field that must be one name within a folder. The checks look at the decoded bytes, not at the
// text of the file: "a\x2fb" has no slash as written, but decodes to "a/b" and is refused.
bool takePlainName(const std::string &shown, std::string &bytes, const char *what, int line,
                   std::string *error)
{
    if (!takeName(shown, bytes, what, line, error))
        return false;
    if (bytes.empty() || bytes == "." || bytes == "..")
        return fail(error, line, std::string("the ") + what + " '" + shownName(bytes) + "' is no name");
    // The length is given because the second character sought is a NUL: without it the view would
    // end there, and only the slash would be looked for.
    if (bytes.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
        return fail(error, line, std::string("the ") + what + " '" + shownName(bytes)
                    + "' holds a separator or a NUL: it must be a name, not a path");
    return true;
}

bool takeNumber(const std::string &text, std::uint64_t &number, const char *what, int line,
                std::string *error)
{
    const char *end = text.data() + text.size();
    // from_chars stops at the first character that is no digit and still reports success, so "12a"
    // gives 12 with `at` before the "a"; comparing `at` with the end refuses it. A sign or a space
    // in front, or a number beyond 64 bits, comes back as a problem.
    const auto [at, problem] = std::from_chars(text.data(), end, number);
    if (text.empty() || problem != std::errc() || at != end)
        return fail(error, line, std::string("the ") + what + " '" + shownName(text) + "' is no number");
    return true;
}

// Whether the folder is the tree itself or names below it, each a plain name: the apply
// reaches it from the tree one name at a time.
bool folderInTree(std::string_view folder, std::string_view tree)
{
    if (folder == tree)
        return true;
    if (folder.substr(0, tree.size()) != tree)
        return false;
    folder.remove_prefix(tree.size());
    // The same first bytes are not enough: for the tree "a/b", the folder "a/bc" leaves "c", which
    // has no separator in front, and is refused. A tree that ends in a slash has had its separator
    // removed already, so "T/" and "T/x" leave "x". back() needs a tree that is not empty, which
    // takeRow makes sure of first.
    if (tree.back() != '/') {
        if (folder.empty() || folder[0] != '/')
            return false;
        folder.remove_prefix(1);
    }
    // Takes one name a turn: "x/y" gives "x", then "y", which is all that is left and ends the
    // loop. A doubled or a final slash leaves an empty name, so "x//y" and "x/" are refused.
    for (;;) {
        const std::string_view name = folder.substr(0, folder.find('/'));
        if (name.empty() || name == "." || name == "..")
            return false;
        if (name.size() == folder.size())
            return true;
        folder.remove_prefix(name.size() + 1);
    }
}
} // namespace

// Fills `row` as it goes and stops at the first field that fails, so a row may be half filled when
// this returns false; the caller must then drop the plan.
bool takeRow(const Fields &fields, int line, PlanRow &row, std::string *error)
{
    row.line = line;
    if (!takeName(fields[FolderColumn], row.folder, "folder", line, error)
        || !takePlainName(fields[NameColumn], row.name, "name", line, error)
        || !takePlainName(fields[NewNameColumn], row.newName, "new name", line, error)
        || !takeNumber(fields[DeviceColumn], row.identity.device, "device", line, error)
        || !takeNumber(fields[InodeColumn], row.identity.number, "inode", line, error))
        return false;
    if (!takeName(fields[TreeColumn], row.tree, "tree", line, error))
        return false;
    if (row.tree.empty() || row.tree.find('\0') != std::string::npos)
        return fail(error, line, "the tree must be a path");
    if (row.folder.empty() || row.folder.find('\0') != std::string::npos)
        return fail(error, line, "the folder must be a path");
    if (!folderInTree(row.folder, row.tree))
        return fail(error, line, "the folder '" + shownName(row.folder) + "' is not in the tree '"
                    + shownName(row.tree) + "': it must be the tree, or names below it, none of "
                    "them . or .. or empty");
    // The position of the word in typeNames is the value of the type, the reverse of how appendRow
    // picks the word when it writes a row.
    const auto type = std::find(typeNames.begin(), typeNames.end(), fields[TypeColumn]);
    if (type == typeNames.end())
        return fail(error, line, "the type '" + shownName(fields[TypeColumn])
                    + "' is none of file, folder, link and other");
    row.identity.type = platform::EntryType(type - typeNames.begin());
    return true;
}

bool takeTarget(Plan &plan, const std::string &target, int line, std::string *error)
{
    const DiscTarget *known = discTarget(QString::fromStdString(target));
    // The text must equal the target's own name exactly, whatever else the lookup may accept,
    // since rows are compared with each other by this text.
    if (!known || known->name.toString().toStdString() != target) {
        std::string names;
        for (const DiscTarget &each : discTargets())
            names += (names.empty() ? "" : ", ") + each.name.toString().toStdString();
        return fail(error, line, "the target '" + shownName(target) + "' is none of " + names);
    }
    // The first row sets the plan's target, and each later row is held to it.
    if (plan.target.empty())
        plan.target = target;
    else if (target != plan.target)
        return fail(error, line, "the target '" + shownName(target) + "' is not that of the rows before, '"
                    + shownName(plan.target) + "': a plan is made for one target");
    return true;
}

// Columns may come in any order: `positions` gives, for each column of the plan, where it stands
// in the file. With a first line that begins "name,folder", the folder's position is 1 and the
// name's 0, and readCsvPlan uses these to put each row's fields in order.
bool takeHeader(const std::vector<std::string> &names, std::array<int, columnCount> &positions,
                bool &journal, std::string *error)
{
    // Settled before any name is looked up, since the name of the third column depends on it: a
    // first line with both "old-name" and "new-name" counts as a journal's, and "new-name" is then
    // refused as unknown.
    journal = std::find(names.begin(), names.end(), "old-name") != names.end();
    // -1 stands for a column not met yet; the loops below tell by it both a column that comes
    // twice and one that is missing.
    positions.fill(-1);
    std::string known;
    bool anyKnown = false;
    for (int column = 0; column < columnCount; ++column) {
        known += (column ? ", " : "") + columnName(column, journal);
        anyKnown = anyKnown || std::find(names.begin(), names.end(), columnName(column, journal)) != names.end();
    }
    // A file that is no plan at all may be anything, a secret too: none of it is shown.
    if (!anyKnown) {
        // With no comma in it, such a first line arrives as a single field that holds all the
        // names.
        if (names.size() == 1 && names[0].find(';') != std::string::npos
            && names[0].find("folder;") != std::string::npos)
            return fail(error, 1, "its fields are separated by semicolons, not commas; save it as "
                        "CSV with commas (in a spreadsheet, \"CSV UTF-8 (comma delimited)\")");
        return fail(error, 1, "it is no plan: its first line names none of the columns of a "
                    "plan (" + known + ")");
    }
    for (size_t at = 0; at < names.size(); ++at) {
        int column = 0;
        while (column < columnCount && names[at] != columnName(column, journal))
            ++column;
        if (column == columnCount)
            return fail(error, 1, "'" + shownName(names[at]) + "' is no column of a "
                        + (journal ? "journal" : "plan") + " (they are " + known + ")");
        if (positions[size_t(column)] >= 0)
            return fail(error, 1, "the column '" + shownName(names[at]) + "' comes twice");
        positions[size_t(column)] = int(at);
    }
    for (int column = 0; column < columnCount; ++column) {
        if (positions[size_t(column)] < 0 && (column == TreeColumn || column == TargetColumn))
            return fail(error, 1, "the column '" + columnName(column, journal) + "' is missing: "
                        "the plan was made by an earlier version, which did not name the trees and "
                        "the target it was made for; make it again with --plan");
        if (positions[size_t(column)] < 0)
            return fail(error, 1, "the column '" + columnName(column, journal)
                        + "' is missing: a plan has the columns " + known);
    }
    return true;
}

} // namespace planreading
