// SPDX-License-Identifier: MIT
// A plan in JSON read as strictly as one in CSV: an array of rows, each an object whose keys
// are the plan's columns and whose values are strings.
#include "planrows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using namespace plancolumns;
using namespace planreading;

namespace {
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

// The text as JSON, or as the journal it was before it was cut; nothing, with the error, when
// it is neither.
std::optional<QJsonDocument> parsedJson(std::string_view text, std::string *error)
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
    return document;
}

// One row of the array, the plan's `index`th, which begins on that line.
bool takeJsonRow(const QJsonValue &value, qsizetype index, int line, Plan &plan, std::string *error)
{
    if (!value.isObject())
        return fail(error, line, "each row of a plan in JSON is an object");
    const QJsonObject object = value.toObject();
    std::vector<std::string> keys;
    for (const QString &key : object.keys())
        keys.push_back(key.toStdString());
    std::array<int, columnCount> positions;
    bool journal = false;
    if (!takeHeader(keys, positions, journal, error)) {
        *error = lineText(line) + error->substr(lineText(1).size());
        return false;
    }
    if (index > 0 && journal != plan.journal)
        return fail(error, line, "the row is a journal's and a plan's at once");
    plan.journal = journal;
    Fields fields;
    for (int column = 0; column < columnCount; ++column) {
        const QJsonValue field = object.value(QString::fromStdString(columnName(column, journal)));
        // Numbers too are strings, which keep every digit of an inode.
        if (!field.isString()) {
            const bool number = column == DeviceColumn || column == InodeColumn;
            return fail(error, line, "the " + columnName(column, journal) + " is not a string"
                        + (number ? " of digits" : ""));
        }
        fields[size_t(column)] = field.toString().toStdString();
    }
    return takeTarget(plan, fields[TargetColumn], line, error)
        && takeRow(fields, line, plan.rows.emplace_back(), error);
}
} // namespace

std::optional<Plan> planreading::readJsonPlan(std::string_view text, std::string *error)
{
    const std::optional<QJsonDocument> document = parsedJson(text, error);
    if (!document)
        return std::nullopt;
    if (!document->isArray()) {
        fail(error, 1, "a plan in JSON is an array of rows");
        return std::nullopt;
    }
    const QJsonArray rows = document->array();
    const std::vector<int> lines = objectLines(text);
    Plan plan;
    plan.format = PlanFormat::Json;
    for (qsizetype index = 0; index < rows.size(); ++index) {
        const int line = size_t(index) < lines.size() ? lines[size_t(index)] : 1;
        if (!takeJsonRow(rows[index], index, line, plan, error))
            return std::nullopt;
    }
    return plan;
}
