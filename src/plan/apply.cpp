#include "apply.h"

#include "core/nativenames.h"

#include <QFileInfo>

#include <algorithm>
#include <numeric>

bool Journal::create(const QString &planPath, std::string *problem)
{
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
    const std::string header = csvPlanHeader(true);
    if (file.write(header.data(), qint64(header.size())) != qint64(header.size())) {
        *problem = file.errorString().toStdString();
        return false;
    }
    beforeLast = file.pos();
    return true;
}

bool Journal::record(const PlanRow &row)
{
    // The undo renames the entry from its new name back to its name.
    PlanRow back = row;
    std::swap(back.name, back.newName);
    std::string line;
    appendPlanRow(line, back, PlanFormat::Csv);
    beforeLast = file.pos();
    return file.write(line.data(), qint64(line.size())) == qint64(line.size());
}

bool Journal::forgetLast()
{
    return file.resize(beforeLast) && file.seek(beforeLast);
}

bool Journal::finish()
{
    const bool flushed = file.flush() && file.handle() >= 0;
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
    if (const platform::Status seen = folder.identify(row.name, now); !seen)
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
    // Rows of one folder mostly come together: its handle is kept for the next row.
    std::string openPath;
    platform::Folder folder;
    platform::Status opened = platform::Status::failure(-1);
    std::uint64_t done = 0;
    for (size_t index : applyOrder(plan)) {
        const PlanRow &row = plan.rows[index];
        progress(++done);
        if (row.name == row.newName) {
            ++counts.unchanged;
            continue;
        }
        const auto fail = [&](const std::string &reason) {
            ++counts.failed;
            failed(row, reason);
        };
        if (const std::string refused = refusedName(row, target, plan.journal); !refused.empty()) {
            fail(refused);
            continue;
        }
        if (openPath != row.folder || !opened) {
            openPath = row.folder;
            opened = platform::Folder::open(row.folder, folder);
        }
        if (!opened) {
            fail("its folder cannot be opened: " + opened.reason());
            continue;
        }
        // Recorded first; a rename that is then refused is taken back out of the journal.
        if (!journal.record(row))
            return false;
        const platform::Status renamed = folder.renameEntry(row.name, row.newName, &row.identity);
        if (!renamed) {
            if (!journal.forgetLast())
                return false;
            fail(whyNotRenamed(folder, row, renamed));
            continue;
        }
        ++counts.renamed;
    }
    return true;
}
