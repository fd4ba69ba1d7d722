// SPDX-License-Identifier: MIT
// A plan written: its header and rows in CSV or JSON, each name in its shown form.
#include "planfile.h"

#include "plancolumns.h"
#include "core/shownname.h"

#include <QtGlobal>

#include <algorithm>
#include <charconv>
#include <cstdio>

using namespace plancolumns;

namespace {
// A field of RFC 4180: in quotes, with its quotes doubled, when it holds a comma, a quote or
// a line break. A first character that a spreadsheet takes for the start of a formula is
// written in its escaped form, which a plan reads back as the character; the escape is part
// of the field, inside its quotes.
void appendCsvField(std::string &out, std::string_view field)
{
    std::string escaped;
    if (!field.empty() && std::string_view("=+-@").find(field[0]) != std::string_view::npos) {
        char escape[5];
        std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(field[0]));
        escaped = escape;
        escaped += field.substr(1);
        field = escaped;
    }
    const bool quoted = std::any_of(field.begin(), field.end(),
                                    [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; });
    if (!quoted) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// A JSON string of a shown form, which holds no control character.
void appendJsonString(std::string &out, std::string_view text)
{
    out += '"';
    if (std::none_of(text.begin(), text.end(), [](char c) { return c == '"' || c == '\\'; })) {
        out += text;
        out += '"';
        return;
    }
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
}

}


std::string csvPlanHeader(bool journal)
{
    std::string header;
    for (int column = 0; column < columnCount; ++column)
        header += (column ? "," : "") + columnName(column, journal);
    return header + "\r\n";
}

namespace {
// A path or name as its field of a row: shown, then quoted as the format has it.
void appendField(std::string &out, std::string_view bytes, PlanFormat format)
{
    std::string shown;
    if (!showsAsItIs(bytes))
        bytes = shown = shownName(bytes);
    // A byte-order mark that begins a field is dropped by readers as they decode it: it is
    // written in its escaped form, which a plan reads back as the mark.
    constexpr std::string_view byteOrderMark = "\xef\xbb\xbf";
    if (bytes.substr(0, byteOrderMark.size()) == byteOrderMark)
        bytes = shown = "\\xef\\xbb\\xbf" + std::string(bytes.substr(byteOrderMark.size()));
    if (format == PlanFormat::Csv)
        appendCsvField(out, bytes);
    else
        appendJsonString(out, bytes);
}

std::string fieldOf(std::string_view bytes, PlanFormat format)
{
    std::string field;
    appendField(field, bytes, format);
    return field;
}

void appendNumber(std::string &out, std::uint64_t number)
{
    char digits[24];
    const auto [end, problem] = std::to_chars(digits, digits + sizeof digits, number);
    Q_UNUSED(problem);
    out.append(digits, end);
}

void appendDigits(std::string &out, std::uint64_t number, PlanFormat format)
{
    // In JSON, a string: readers take numbers for doubles, which hold no inode beyond 2^53.
    if (format == PlanFormat::Json)
        out += '"';
    appendNumber(out, number);
    if (format == PlanFormat::Json)
        out += '"';
}

// A row whose folder's and tree's fields are made already: rows of one folder share them.
void appendRow(std::string &out, const std::string &folderField, const std::string &treeField,
               const std::string &targetField, const PlanRow &row, PlanFormat format, bool journal)
{
    const bool csv = format == PlanFormat::Csv;
    out += csv ? "" : "{\"folder\":";
    out += folderField;
    out += csv ? "," : ",\"name\":";
    appendField(out, row.name, format);
    out += csv ? "," : journal ? ",\"old-name\":" : ",\"new-name\":";
    appendField(out, row.newName, format);
    out += csv ? "," : ",\"device\":";
    appendDigits(out, row.identity.device, format);
    out += csv ? "," : ",\"inode\":";
    appendDigits(out, row.identity.number, format);
    out += csv ? "," : ",\"type\":\"";
    out += typeNames[size_t(row.identity.type)];
    out += csv ? "," : "\",\"tree\":";
    out += treeField;
    out += csv ? "," : ",\"target\":";
    out += targetField;
    out += csv ? "\r\n" : "}";
}
}

void appendPlanRow(std::string &out, const PlanRow &row, const std::string &target, PlanFormat format,
                   bool journal)
{
    appendRow(out, fieldOf(row.folder, format), fieldOf(row.tree, format), fieldOf(target, format), row,
              format, journal);
}

void appendPlanRows(std::string &text, const std::vector<PlanRow> &rows, const std::string &target,
                    PlanFormat format)
{
    // The fields of a folder and its tree are made once for the rows that share them; rows of
    // one folder may still name its tree apart ("T" and "T/"), as a plan edited by hand may.
    const std::string *folder = nullptr, *tree = nullptr;
    std::string folderField, treeField;
    const std::string targetField = fieldOf(target, format);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (format == PlanFormat::Json && i > 0)
            text += ",\n";
        if (!folder || *folder != rows[i].folder) {
            folder = &rows[i].folder;
            folderField = fieldOf(*folder, format);
        }
        if (!tree || *tree != rows[i].tree) {
            tree = &rows[i].tree;
            treeField = fieldOf(*tree, format);
        }
        appendRow(text, folderField, treeField, targetField, rows[i], format, false);
    }
}

bool writePlanText(const std::vector<std::string_view> &rowTexts, PlanFormat format,
                   const std::function<bool(std::string_view)> &write)
{
    const bool json = format == PlanFormat::Json;
    if (!write(json ? std::string("[") : csvPlanHeader(false)))
        return false;
    for (size_t i = 0; i < rowTexts.size(); ++i) {
        if ((json && !write(i == 0 ? "\n" : ",\n")) || !write(rowTexts[i]))
            return false;
    }
    return !json || write(rowTexts.empty() ? "]\n" : "\n]\n");
}
