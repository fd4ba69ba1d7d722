// SPDX-License-Identifier: MIT
#include "apply.h"

#include "core/nativenames.h"

#include <QFileInfo>

#include <algorithm>
#include <numeric>

bool Journal::create(const QString &planPath, PlanFormat planFormat, std::string *problem)
{
    format = planFormat;
    const QString base = planPath + QStringLiteral(".journal");
    for (int number = 1;; ++number) {
        file.setFileName(number == 1 ? base : base + QStringLiteral("-%1").arg(number));
        // Unbuffered: each record is one write, in the file before the rename it records.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            break;
        if (!file.exists() || number == 1000) {
            *problem = file.errorString().toStdString();
            return false;
        }
    }
    const std::string header = format == PlanFormat::Json ? std::string("[") : csvPlanHeader(true);
    if (file.write(header.data(), qint64(header.size())) != qint64(header.size())) {
        *problem = file.errorString().toStdString();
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
        recordStarts.push_back(file.pos() + qint64(lines.size()));
        if (format == PlanFormat::Json)
            lines += rowsWritten + recordStarts.size() == 1 ? "\n" : ",\n";
        PlanRow back = *row;
        std::swap(back.name, back.newName);
        appendPlanRow(lines, back, format, true);
    }
    if (file.write(lines.data(), qint64(lines.size())) != qint64(lines.size()))
        return false;
    rowsWritten += rows.size();
    return true;
}

bool Journal::forgetFrom(std::size_t row)
{
    rowsWritten -= recordStarts.size() - row;
    return file.resize(recordStarts[row]) && file.seek(recordStarts[row]);
}

bool Journal::finish()
{
    const std::string end = format == PlanFormat::Csv ? "" : rowsWritten ? "\n]\n" : "]\n";
    const bool flushed = file.write(end.data(), qint64(end.size())) == qint64(end.size())
        && file.flush() && file.handle() >= 0;
    file.close();
    return flushed && file.error() == QFileDevice::NoError;
}

namespace {
// How many folders deep a path is: "/a/b" and "a/b/" are two.
int depthOf(const std::string &path)
{
    int depth = 0;
    for (size_t at = 0; at < path.size(); ++at) {
        if (path[at] != '/' && (at == 0 || path[at - 1] == '/'))
            ++depth;
    }
    return depth;
}

std::vector<size_t> applyOrder(const Plan &plan)
{
    std::vector<size_t> order(plan.rows.size());
    std::iota(order.begin(), order.end(), 0);
    if (plan.journal) {
        std::reverse(order.begin(), order.end());
        return order;
    }
    std::vector<int> depths(plan.rows.size());
    for (size_t index = 0; index < plan.rows.size(); ++index)
        depths[index] = depthOf(plan.rows[index].folder);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (depths[a] != depths[b])
            return depths[a] > depths[b];
        return plan.rows[a].folder < plan.rows[b].folder;
    });
    return order;
}

// Why the new name cannot be given, or nothing when it can.
std::string refusedName(const PlanRow &row, const DiscTarget &target, bool journal)
{
    if (journal)
        return {};
    const QString text = displayName(row.newName);
    if (nativeName(text) != row.newName)
        return "the new name is not UTF-8";
    if (!canHoldName(target, text))
        return "a " + target.name.toString().toStdString() + " disc cannot hold the new name ("
            + std::to_string(target.nameLimit) + " characters at most, none of * / : ; ? \\ "
            "or control characters" + (target.ucs2Only ? ", none beyond UCS-2" : "") + ")";
    return {};
}

std::string typeChanged(platform::EntryType type)
{
    switch (type) {
    case platform::EntryType::File:
        return "a file";
    case platform::EntryType::Folder:
        return "a folder";
    case platform::EntryType::Link:
        return "a link";
    case platform::EntryType::Other:
        break;
    }
    return "a special file";
}

// Why the entry of a row could not be renamed: it is gone or another now, or the rename failed.
std::string whyNotRenamed(const platform::Folder &folder, const PlanRow &row, const platform::Status &renamed)
{
    platform::EntryIdentity now;
    if (const platform::Status seen = folder.identifyEntry(row.name, now); !seen)
        return "it is not there any more (" + seen.reason() + ")";
    if (now.type != row.identity.type)
        return "it is " + typeChanged(now.type) + " now, not " + typeChanged(row.identity.type);
    if (now != row.identity)
        return "it is another entry of that name now: it was moved or replaced";
    return renamed.nameTaken() ? "the new name is taken" : renamed.reason();
}
}

bool applyPlan(const Plan &plan, const DiscTarget &target, Journal &journal, ApplyCounts &counts,
               const std::function<void(const PlanRow &, const std::string &)> &failed,
               const std::function<void(std::uint64_t done)> &progress)
{
    // The renames go in batches, each recorded in the journal at once before any of them is
    // made; an undo finds those recorded but never made where they were. Rows of one folder
    // mostly come together: its handle is kept for the next row.
    constexpr std::size_t batchSize = 64;
    std::vector<const PlanRow *> batch;
    std::string openPath;
    platform::Folder folder;
    platform::Status opened = platform::Status::failure(-1);
    std::uint64_t done = 0;
    const auto fail = [&](const PlanRow &row, const std::string &reason) {
        ++counts.failed;
        failed(row, reason);
    };
    const auto rename = [&](const PlanRow &row) -> bool {
        if (openPath != row.folder || !opened) {
            openPath = row.folder;
            opened = platform::Folder::open(row.folder, folder);
        }
        if (!opened) {
            fail(row, "its folder cannot be opened: " + opened.reason());
            return false;
        }
        if (const platform::Status renamed = folder.renameEntry(row.name, row.newName, &row.identity); !renamed) {
            // An undo finds the renames recorded but never made where they were.
            platform::EntryIdentity there;
            if (plan.journal && folder.identifyEntry(row.newName, there) && there == row.identity
                && !folder.identifyEntry(row.name, there)) {
                ++counts.unchanged;
                return false;
            }
            fail(row, whyNotRenamed(folder, row, renamed));
            return false;
        }
        ++counts.renamed;
        return true;
    };
    const std::vector<size_t> order = applyOrder(plan);
    for (size_t at = 0; at < order.size(); ++at) {
        const PlanRow &row = plan.rows[order[at]];
        if (row.name == row.newName) {
            ++counts.unchanged;
            progress(++done);
        } else if (const std::string refused = refusedName(row, target, plan.journal); !refused.empty()) {
            fail(row, refused);
            progress(++done);
        } else {
            batch.push_back(&row);
        }
        if (batch.size() < batchSize && at + 1 < order.size())
            continue;
        // A rename that fails is taken back out of the journal with those after it, which are
        // recorded again: the journal never loses a rename that was made.
        for (std::size_t next = 0; next < batch.size();) {
            const std::vector<const PlanRow *> rest(batch.begin() + std::ptrdiff_t(next), batch.end());
            if (!journal.record(rest))
                return false;
            std::size_t made = 0;
            while (made < rest.size() && rename(*rest[made])) {
                progress(++done);
                ++made;
            }
            if (made == rest.size())
                break;
            progress(++done);
            if (!journal.forgetFrom(made))
                return false;
            next += made + 1;
        }
        batch.clear();
    }
    return true;
}
