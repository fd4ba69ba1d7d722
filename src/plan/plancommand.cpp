// SPDX-License-Identifier: MIT
#include "plancommand.h"

#include "apply.h"
#include "plangather.h"
#include "check/numbers.h"
#include "check/walkprogress.h"
#include "core/shownname.h"
#include "core/nativenames.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <cstdio>

namespace {
void complain(const QString &message)
{
    std::fprintf(stderr, "brevitool-check: %s\n", qPrintable(message));
}

QString shown(const std::string &bytes)
{
    return QString::fromStdString(shownName(bytes));
}

// The folder that holds the file at the path, and the file's name in it. The folder itself is
// never a link, so that whoever may change the path's last folder cannot lead a plan, or its
// journal, into another. False, with the reason, when there is none.
bool folderOf(const std::string &path, platform::Folder &folder, std::string &name, std::string &problem)
{
    const size_t slash = path.rfind('/');
    name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (name.empty() || name == "." || name == "..") {
        problem = "it names no file";
        return false;
    }
    const std::string folderPath = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return platform::succeeded(platform::Folder::openGiven(folderPath, folder, false), problem);
}

// Writes the plan's text to the file at the path whole under a new name of its own, then
// gives it the plan's name, which replaces the entry of that name itself (a link too), never
// what it leads to. False, with the reason, when it cannot; then it leaves no file.
bool writeWhole(const std::string &path, const std::vector<std::string_view> &rowTexts, PlanFormat format,
                std::string &problem)
{
    std::string name;
    platform::Folder folder;
    if (!folderOf(path, folder, name, problem))
        return false;
    std::string partName;
    platform::Folder::NewFile part;
    for (int attempt = 0; !part.isOpen() && attempt < 100; ++attempt) {
        partName = "." + name + ".part-" + std::to_string(QRandomGenerator::global()->generate());
        platform::succeeded(folder.createFile(partName, part), problem);
    }
    if (!part.isOpen())
        return false;
    const auto write = [&](std::string_view text) { return platform::succeeded(part.append(text), problem); };
    const bool written = writePlanText(rowTexts, format, write) && platform::succeeded(part.finish(), problem)
        && platform::succeeded(folder.replace(partName, name), problem);
    if (!written)
        folder.remove(partName);
    return written;
}
}

int writePlan(const std::vector<std::string> &folders, const DiscTarget &target, PlanFormat format, int jobs,
              const std::string &path, bool showProgress)
{
    std::atomic<std::uint64_t> found{0};
    TreeWalk walk(jobs);
    WalkProgress progress(showProgress, "to rename", "to rename");
    const std::vector<std::unique_ptr<PlanGather>> visitors
        = walk.run(folders, [&] { return std::make_unique<PlanGather>(target, format, found); },
                   [&] { progress.show(walk.entriesRead(), found); });
    progress.clear();
    bool unreadable = false;
    for (const std::unique_ptr<PlanGather> &visitor : visitors) {
        for (const std::string &problem : visitor->unreadableFolders) {
            complain(QStringLiteral("cannot read %1").arg(shown(problem)));
            unreadable = true;
        }
    }
    std::uint64_t rows = 0;
    for (const std::unique_ptr<PlanGather> &visitor : visitors)
        rows += visitor->rowCount;
    const std::uint64_t entries = walk.entriesRead();
    std::string problem;
    const bool written = writeWhole(path, gatheredRowTexts(visitors), format, problem);
    if (!written) {
        complain(QStringLiteral("cannot write the plan %1: %2").arg(shown(path), QString::fromStdString(problem)));
        return 2;
    }
    complain(QStringLiteral("%1 entries checked, %2 to rename in the plan %3")
                 .arg(grouped(entries), grouped(rows), shown(path)));
    return unreadable ? 2 : rows == 0 ? 0 : 1;
}

namespace {
// The plan in the file at the path (as bytes), checked to be one that can be applied whole, for
// the given target where there is one; its folder, its name in it, its owner and its target.
// Nothing, with every reason told, when it is not.
struct PlanToApply
{
    Plan plan;
    const DiscTarget *target = nullptr;
    platform::Folder folder;
    std::string name;
    std::uint32_t owner = 0;
};

std::optional<PlanToApply> planToApply(const std::string &path, const DiscTarget *givenTarget)
{
    PlanToApply found;
    std::string problem, text;
    if (!folderOf(path, found.folder, found.name, problem)
        || !platform::succeeded(found.folder.readFile(found.name, text, found.owner), problem)) {
        complain(QStringLiteral("cannot read the plan %1: %2; nothing was renamed")
                     .arg(shown(path), QString::fromStdString(problem)));
        return std::nullopt;
    }
    std::optional<Plan> plan = readPlan(text, &problem);
    if (!plan) {
        complain(QStringLiteral("%1 is no plan that can be applied: %2; nothing was renamed")
                     .arg(shown(path), QString::fromStdString(problem)));
        return std::nullopt;
    }
    // The reader takes only the targets this program knows; a plan of no rows names none.
    const DiscTarget *target = plan->target.empty() ? givenTarget
                                                   : discTarget(QString::fromStdString(plan->target));
    if (givenTarget && target != givenTarget) {
        complain(QStringLiteral("%1 is a plan for %2 discs, not %3; nothing was renamed")
                     .arg(shown(path), shown(plan->target), givenTarget->name.toString()));
        return std::nullopt;
    }
    found.target = target ? target : &discTarget(DiscTarget::Joliet);
    // A plan at odds with itself or its target is refused whole, with every reason.
    if (const std::vector<std::string> problems = planProblems(*plan, *found.target); !problems.empty()) {
        for (const std::string &each : problems)
            complain(QString::fromStdString(each));
        complain(QStringLiteral("%1 is no plan that can be applied as it is (%2 problems above); "
                                "nothing was renamed").arg(shown(path), grouped(problems.size())));
        return std::nullopt;
    }
    found.plan = std::move(*plan);
    return found;
}

// Applies the plan, telling each row that fails and, where `showProgress`, how far it is.
// False when the journal could not be written.
bool applyShowingProgress(const Plan &plan, std::uint32_t owner, Journal &journal, ApplyCounts &counts,
                          bool showProgress, const QElapsedTimer &clock)
{
    bool progressShown = false;
    QElapsedTimer sinceShown;
    sinceShown.start();
    const auto clearProgress = [&] {
        if (progressShown)
            std::fputs("\r\033[K", stderr);
        progressShown = false;
    };
    const bool journalled = applyPlan(plan, owner, journal, counts,
        [&](const PlanRow &row, const std::string &reason) {
            clearProgress();
            complain(QStringLiteral("line %1: %2/%3 not renamed: %4")
                         .arg(QString::number(row.line), shown(row.folder), shown(row.name),
                              QString::fromStdString(reason)));
        },
        [&](std::uint64_t done) {
            if (!showProgress || clock.elapsed() < 1000 || sinceShown.elapsed() < 250)
                return;
            sinceShown.restart();
            std::fprintf(stderr, "\r\033[Kbrevitool-check: %s of %s rows applied...",
                         qPrintable(grouped(done)), qPrintable(grouped(plan.rows.size())));
            progressShown = true;
        });
    clearProgress();
    return journalled;
}
}

int applyPlanFile(const std::string &path, const DiscTarget *givenTarget, bool showProgress)
{
    const std::optional<PlanToApply> found = planToApply(path, givenTarget);
    if (!found)
        return 2;
    // Each folder of a chain stays open while the rows below it are applied.
    platform::allowManyOpenFolders();
    Journal journal;
    std::string error;
    if (!journal.create(found->folder, found->name, found->plan, &error)) {
        complain(QStringLiteral("cannot make a journal beside %1: %2; nothing was renamed")
                     .arg(shown(path), QString::fromStdString(error)));
        return 2;
    }
    const size_t slash = path.rfind('/');
    const std::string journalPath = path.substr(0, slash == std::string::npos ? 0 : slash + 1) + journal.name();
    QElapsedTimer clock;
    clock.start();
    ApplyCounts counts;
    const bool journalled = applyShowingProgress(found->plan, found->owner, journal, counts, showProgress, clock);
    const bool finished = journal.finish();
    if (!journalled || !finished) {
        complain(QStringLiteral("cannot write the journal %1: %2; renaming stopped")
                     .arg(shown(journalPath), QString::fromStdString(journal.problem())));
    }
    complain(QStringLiteral("%1 renamed, %2 not renamed, %3 unchanged in %4 s; %5 undoes it")
                 .arg(grouped(counts.renamed), grouped(counts.failed), grouped(counts.unchanged),
                      QString::number(clock.elapsed() / 1000.0, 'f', 2),
                      QStringLiteral("--apply ") + shown(journalPath)));
    return !journalled || !finished ? 2 : counts.failed > 0 ? 1 : 0;
}
