// SPDX-License-Identifier: MIT
// A plan read strictly: any row, column or file that is not of a plan is an error that names
// its line, and then no row at all is taken. This is the CSV form; jsonplan.cpp reads JSON.
#include "planrows.h"

using namespace plancolumns;
using namespace planreading;

namespace {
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
} // namespace

std::optional<Plan> planreading::readCsvPlan(std::string_view text, std::string *error)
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
