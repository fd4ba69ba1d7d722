// SPDX-License-Identifier: MIT
#include "checkplans.h"

#include "checkruns.h"

#include <QFile>
#include <QList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {
// A command against its peer on the same tree, on two processors and on all.
bool measureBeside(const std::string &what, const std::vector<std::string> &command,
                   const std::vector<std::string> &peer, const char *peerName, int all, double target)
{
    bool met = true;
    // The pair is 2 and then `all`, so a machine with 8 processors gives two figures, while one
    // with 1 or 2 stops after the first round rather than measuring the same thing twice.
    for (int processors : {2, all}) {
        std::vector<Run> peerRuns, commandRuns;
        // Turn about, so that both see the same load of the machine.
        for (int i = 0; i < runs; ++i) {
            peerRuns.push_back(runOn(processors, peer));
            commandRuns.push_back(runOn(processors, command));
        }
        const std::string shown = what + ", " + std::to_string(processors) + " processors";
        // The report stands before `&& met`, so a target missed on two processors does not keep
        // the second figure from being printed.
        met = report(shown.c_str(), median(commandRuns), peerName, median(peerRuns).seconds, target) && met;
        if (all <= 2)
            break;
    }
    return met;
}
} // namespace

// The peer is the same program on the same tree without --plan, so the ratio is what planning adds
// to a check: a target of 1.5 allows half as much time again.
bool measurePlan(const std::string &program, const std::string &tree, const std::string &plan,
                 int all, double target)
{
    return measureBeside("brevitool-check --plan", {program, "--plan", plan, tree}, {program, tree},
                         "the check", all, target);
}

// Two limits on one pass over nine targets: `target` holds it against a single target's check,
// `besideEach` against nine separate checks. With 1.2 and 0.5 it may cost a fifth more than the
// one and half of the nine.
bool measureAllTargets(const std::string &program, const std::string &tree, int all, double target,
                       double besideEach)
{
    static const std::string everyTarget =
        "joliet,joliet-long,fat32,windows,exfat,iso9660,iso9660-2,iso9660-1999,udf";
    const std::vector<std::string> command{program, "--paths", "--target", everyTarget, tree};
    bool met = measureBeside("brevitool-check, every target", command,
                             {program, "--paths", "--target", "joliet", tree}, "joliet alone", all, target);
    // The same findings, one check a target: what checking them in one pass saves.
    const std::string eachAlone = "for target in $(echo \"$2\" | tr , ' '); do "
                                  "\"$0\" --paths --target \"$target\" \"$1\"; done";
    return measureBeside("brevitool-check, every target at once", command,
                         {"sh", "-c", eachAlone, program, tree, everyTarget}, "each alone", all, besideEach)
        && met;
}

namespace {
// The renames of a plan, its folders opened once, one after the other.
struct Renames
{
    // Open descriptors, so that the timed loop looks up only a file's own name and not its whole
    // path.
    std::vector<int> folders;
    std::vector<std::pair<std::string, std::string>> names; // old and new
    std::vector<int> in;                                    // each one's folder
};

// Splits at plain commas, so a comma within a path or name changes the number of fields and ends
// the program.
Renames renamesOf(const std::string &plan)
{
    Renames renames;
    QFile file(QString::fromStdString(plan));
    if (!file.open(QIODevice::ReadOnly))
        std::exit(1);
    std::string folder;
    file.readLine(); // the columns
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().trimmed().split(',');
        if (fields.size() != 8)
            std::exit(1);
        // Compares with the row before only: rows of one folder must stand together for it to be
        // opened once. The first row differs from the empty string, so `folders` has an entry
        // before back() is called.
        if (fields[0].toStdString() != folder) {
            folder = fields[0].toStdString();
            renames.folders.push_back(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        }
        renames.names.push_back({fields[1].toStdString(), fields[2].toStdString()});
        renames.in.push_back(renames.folders.back());
    }
    return renames;
}

// A loop of renameat2 that never replaces, forth (to the new names) or back.
double renameLoop(const Renames &renames, bool forth)
{
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (size_t i = 0; i < renames.names.size(); ++i) {
        const auto &[from, to] = renames.names[i];
        // A new name already in use makes the call fail, and the benchmark ends rather than lose a
        // file.
        if (renameat2(renames.in[i], (forth ? from : to).c_str(), renames.in[i],
                      (forth ? to : from).c_str(), RENAME_NOREPLACE) != 0) {
            std::perror("renameat2");
            std::exit(1);
        }
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    // The nanoseconds may differ by less than zero, and the sum still holds: from 1.9 s to 3.1 s
    // gives 2 - 0.8 = 1.2 s.
    return double(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
}
}

// 10,000 files of long names in 10 folders, renamed by --apply, and back by its journal.
bool measureApply(const std::string &program, const std::string &root)
{
    const std::string longName(70, 'r');
    for (int folder = 0; folder < 10; ++folder) {
        const std::string folderPath = root + "/renames-" + std::to_string(folder);
        mkdir(folderPath.c_str(), 0755);
        for (int file = 0; file < 1000; ++file) {
            // The number in front keeps the names of a folder distinct, from 76 characters for
            // file 0 to 78 for file 999.
            const std::string path = folderPath + "/" + std::to_string(file) + "-" + longName + ".dat";
            close(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        }
    }
    const std::string plan = root + "/renames.csv";
    // Status 1 means the check had findings, which the plan needs to hold any renames.
    if (runOn(1, {program, "--plan", plan, root}).status != 1)
        return false;
    const Renames renames = renamesOf(plan);
    std::vector<double> loops;
    std::vector<Run> applies;
    for (int i = 0; i < runs; ++i) {
        loops.push_back(renameLoop(renames, true));
        // Not timed: the plan lists the old names, so they must be back before --apply runs.
        renameLoop(renames, false);
        applies.push_back(runOn(1, {program, "--apply", plan}));
        // Each apply of the plan is expected to leave a journal of its own: renames.csv.journal at
        // first, then renames.csv.journal-2, then -3. Applying it restores the old names for the
        // next round.
        const std::string journal = plan + ".journal" + (i == 0 ? "" : "-" + std::to_string(i + 1));
        runOn(1, {program, "--apply", journal});
        if (applies.back().status != 0)
            return false;
    }
    std::sort(loops.begin(), loops.end());
    return report("brevitool-check --apply, 10,000 renames", median(applies),
                  "renameat2", loops[loops.size() / 2], 2.0);
}
