// SPDX-License-Identifier: MIT
// A plan read strictly: any row, column or file that is not of a plan is an error that names
// its line, and then no row at all is taken.
#include "planfile.h"

#include "plancolumns.h"
#include "core/shownname.h"
#include "core/targets.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

using namespace plancolumns;

namespace {

std::string lineText(int line)
{
    return "line " + std::to_string(line) + ": ";
}

// A row's fields as the file gives them, before they are checked.
using Fields = std::array<std::string, columnCount>;

bool fail(std::string *error, int line, const std::string &message)
{
    *error = lineText(line) + message;
    return false;
}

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

bool takePlainName(const std::string &shown, std::string &bytes, const char *what, int line,
                   std::string *error)
{
    if (!takeName(shown, bytes, what, line, error))
        return false;
    if (bytes.empty() || bytes == "." || bytes == "..")
        return fail(error, line, std::string("the ") + what + " '" + shownName(bytes) + "' is no name");
    if (bytes.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
        return fail(error, line, std::string("the ") + what + " '" + shownName(bytes)
                    + "' holds a separator or a NUL: it must be a name, not a path");
    return true;
}

bool takeNumber(const std::string &text, std::uint64_t &number, const char *what, int line,
                std::string *error)
{
    const char *end = text.data() + text.size();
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
    if (tree.back() != '/') {
        if (folder.empty() || folder[0] != '/')
            return false;
        folder.remove_prefix(1);
    }
    for (;;) {
        const std::string_view name = folder.substr(0, folder.find('/'));
        if (name.empty() || name == "." || name == "..")
            return false;
        if (name.size() == folder.size())
            return true;
        folder.remove_prefix(name.size() + 1);
    }
}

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
    const auto type = std::find(typeNames.begin(), typeNames.end(), fields[TypeColumn]);
    if (type == typeNames.end())
        return fail(error, line, "the type '" + shownName(fields[TypeColumn])
                    + "' is none of file, folder, link and other");
    row.identity.type = platform::EntryType(type - typeNames.begin());
    return true;
}

// The target of a row, which must be every row's.
bool takeTarget(Plan &plan, const std::string &target, int line, std::string *error)
{
    const DiscTarget *known = discTarget(QString::fromStdString(target));
    if (!known || known->name.toString().toStdString() != target) {
        std::string names;
        for (const DiscTarget &each : discTargets())
            names += (names.empty() ? "" : ", ") + each.name.toString().toStdString();
        return fail(error, line, "the target '" + shownName(target) + "' is none of " + names);
    }
    if (plan.target.empty())
        plan.target = target;
    else if (target != plan.target)
        return fail(error, line, "the target '" + shownName(target) + "' is not that of the rows before, '"
                    + shownName(plan.target) + "': a plan is made for one target");
    return true;
}

// Which column each name of the first line is; `journal` tells whether it is a journal's.
bool takeHeader(const std::vector<std::string> &names, std::array<int, columnCount> &positions,
                bool &journal, std::string *error)
{
    journal = std::find(names.begin(), names.end(), "old-name") != names.end();
    positions.fill(-1);
    std::string known;
    bool anyKnown = false;
    for (int column = 0; column < columnCount; ++column) {
        known += (column ? ", " : "") + columnName(column, journal);
        anyKnown = anyKnown || std::find(names.begin(), names.end(), columnName(column, journal)) != names.end();
    }
    // A file that is no plan at all may be anything, a secret too: none of it is shown.
    if (!anyKnown) {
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

// One record of RFC 4180 from `at`, its fields in `fields`; `line` counts the line breaks.
bool readCsvRecord(std::string_view text, size_t &at, int &line, std::vector<std::string> &fields,
                   std::string *error)
{
    const int first = line;
    fields.assign(1, {});
    for (;;) {
        if (at == text.size())
            return true;
        const char c = text[at];
        if (c == '\n' || (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n')) {
            at += c == '\r' ? 2 : 1;
            ++line;
            return true;
        }
        if (c == ',') {
            fields.emplace_back();
            ++at;
            continue;
        }
        if (c == '"' && fields.back().empty()) {
            for (++at;; ++at) {
                if (at == text.size())
                    return fail(error, first, "a quoted field is not closed");
                if (text[at] == '"') {
                    if (at + 1 < text.size() && text[at + 1] == '"') {
                        fields.back() += '"';
                        ++at;
                        continue;
                    }
                    break;
                }
                if (text[at] == '\n')
                    ++line;
                fields.back() += text[at];
            }
            ++at;
            if (at < text.size() && text[at] != ',' && text[at] != '\n' && text[at] != '\r')
                return fail(error, first, "a quoted field is followed by more than a comma");
            continue;
        }
        if (c == '"' || c == '\r')
            return fail(error, first, "a field has a quote or a line break that is not in quotes");
        fields.back() += c;
        ++at;
    }
}

std::optional<Plan> readCsvPlan(std::string_view text, std::string *error)
{
    Plan plan;
    size_t at = 0;
    int line = 1;
    std::vector<std::string> fields;
    std::array<int, columnCount> positions;
    if (!readCsvRecord(text, at, line, fields, error) || !takeHeader(fields, positions, plan.journal, error))
        return std::nullopt;
    // A journal's last row may be cut short by a kill while it was written: its rename was
    // never begun.
    if (plan.journal && !text.empty() && text.back() != '\n')
        text = text.substr(0, std::max(at, text.rfind('\n') + 1));
    while (at < text.size()) {
        const int first = line;
        if (!readCsvRecord(text, at, line, fields, error))
            return std::nullopt;
        // Blank lines at the end, which spreadsheets and editors leave.
        if (fields.size() == 1 && fields[0].empty()
            && text.find_first_not_of("\r\n", at) == std::string_view::npos)
            break;
        if (fields.size() != size_t(columnCount)) {
            fail(error, first, "the row has " + std::to_string(fields.size()) + " fields, not "
                 + std::to_string(columnCount));
            return std::nullopt;
        }
        Fields ordered;
        for (int column = 0; column < columnCount; ++column)
            ordered[size_t(column)] = std::move(fields[size_t(positions[size_t(column)])]);
        PlanRow &row = plan.rows.emplace_back();
        if (!takeTarget(plan, ordered[TargetColumn], first, error) || !takeRow(ordered, first, row, error))
            return std::nullopt;
    }
    return plan;
}

// The line on which each object of the outer array begins.
std::vector<int> objectLines(std::string_view text)
{
    std::vector<int> lines;
    int line = 1, depth = 0;
    bool inString = false;
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\n')
            ++line;
        if (inString) {
            if (c == '\\')
                ++at;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (c == '{' && depth == 1)
                lines.push_back(line);
            ++depth;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return lines;
}

// A journal in JSON whose last row was cut short by a kill while it was written, or that was
// never closed: the rows before the cut, closed. Nothing when the text is no such journal.
std::optional<QJsonDocument> cutJournal(std::string_view text)
{
    if (text.find("\"old-name\"") == std::string_view::npos)
        return std::nullopt;
    std::string whole(text);
    const size_t lastLine = whole.rfind('\n');
    std::string upToLastLine = whole.substr(0, lastLine == std::string::npos ? 0 : lastLine);
    if (!upToLastLine.empty() && upToLastLine.back() == ',')
        upToLastLine.pop_back();
    for (const std::string &closed : {whole + "\n]", upToLastLine + "\n]"}) {
        QJsonParseError parsed;
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(closed), &parsed);
        if (parsed.error != QJsonParseError::NoError || !document.isArray())
            continue;
        const QJsonArray rows = document.array();
        if (std::all_of(rows.begin(), rows.end(), [](const QJsonValue &row) {
                return row.toObject().contains(QLatin1String("old-name"));
            }))
            return document;
    }
    return std::nullopt;
}

std::optional<Plan> readJsonPlan(std::string_view text, std::string *error)
{
    QJsonParseError parsed;
    // A copy, which ends in a NUL: the parser may look one byte past the end of its text.
    QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(text.data(), qsizetype(text.size())), &parsed);
    if (parsed.error != QJsonParseError::NoError) {
        if (std::optional<QJsonDocument> cut = cutJournal(text))
            document = *cut;
    }
    if (parsed.error != QJsonParseError::NoError && document.isNull()) {
        // The parser may put the error just past the end (of a string left open, say).
        const size_t at = std::min(size_t(std::max<qsizetype>(parsed.offset, 0)), text.size());
        const int line = int(std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\n')) + 1;
        fail(error, line, "this is no JSON: " + parsed.errorString().toStdString());
        return std::nullopt;
    }
    if (!document.isArray()) {
        fail(error, 1, "a plan in JSON is an array of rows");
        return std::nullopt;
    }
    const QJsonArray rows = document.array();
    const std::vector<int> lines = objectLines(text);
    Plan plan;
    plan.format = PlanFormat::Json;
    for (qsizetype index = 0; index < rows.size(); ++index) {
        const int line = size_t(index) < lines.size() ? lines[size_t(index)] : 1;
        if (!rows[index].isObject()) {
            fail(error, line, "each row of a plan in JSON is an object");
            return std::nullopt;
        }
        const QJsonObject object = rows[index].toObject();
        std::vector<std::string> keys;
        for (const QString &key : object.keys())
            keys.push_back(key.toStdString());
        std::array<int, columnCount> positions;
        bool journal = false;
        if (!takeHeader(keys, positions, journal, error)) {
            *error = lineText(line) + error->substr(lineText(1).size());
            return std::nullopt;
        }
        if (index > 0 && journal != plan.journal) {
            fail(error, line, "the row is a journal's and a plan's at once");
            return std::nullopt;
        }
        plan.journal = journal;
        Fields fields;
        for (int column = 0; column < columnCount; ++column) {
            const QJsonValue value = object.value(QString::fromStdString(columnName(column, journal)));
            // Numbers too are strings, which keep every digit of an inode.
            if (!value.isString()) {
                const bool number = column == DeviceColumn || column == InodeColumn;
                fail(error, line, "the " + columnName(column, journal) + " is not a string"
                     + (number ? " of digits" : ""));
                return std::nullopt;
            }
            fields[size_t(column)] = value.toString().toStdString();
        }
        if (!takeTarget(plan, fields[TargetColumn], line, error)
            || !takeRow(fields, line, plan.rows.emplace_back(), error))
            return std::nullopt;
    }
    return plan;
}
}

std::optional<Plan> readPlan(std::string_view text, std::string *error)
{
    // The byte-order mark that a spreadsheet's "CSV UTF-8" begins with.
    constexpr std::string_view byteOrderMark = "\xef\xbb\xbf";
    if (text.substr(0, byteOrderMark.size()) == byteOrderMark)
        text.remove_prefix(byteOrderMark.size());
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start != std::string_view::npos && text[start] == '[')
        return readJsonPlan(text, error);
    if (text.empty()) {
        fail(error, 1, "the file is empty, and so no plan");
        return std::nullopt;
    }
    return readCsvPlan(text, error);
}
