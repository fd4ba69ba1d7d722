// SPDX-License-Identifier: MIT
// Benchmark of brevitool-check --paths against `find` on generated trees, both measured in
// the same run on a warm cache: the time as a ratio to find's, on two processors and on all
// of them, and the checker's peak memory. The trees: a grid of 1,000 folders of 1,000 files,
// one folder of 1,000,000 names, a chain of 100,000 nested folders, and 8,192 names that differ
// only in letter case, and 8,000 long names that differ only near their end. Then the plans of
// the grid, the case variants and the shared stems against their checks, and an apply of
// 10,000 renames against a plain loop of renameat2 over the same names.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <linux/fs.h>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "benchruns.h"

namespace {
constexpr int runs = 5;
constexpr long memoryTargetKiB = 100 * 1024;
constexpr int chainDepth = 100000;
constexpr const char *everyTarget = "joliet,joliet-long,fat32,windows,exfat,iso9660,iso9660-2,iso9660-1999,udf";

void fail(const std::string &what)
{
    std::perror(what.c_str());
    std::exit(1);
}

void makeFileAt(int folder, const std::string &name)
{
    const int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        fail(name);
    close(fd);
}

int makeFolderAt(int folder, const std::string &name)
{
    if (mkdirat(folder, name.c_str(), 0755) != 0)
        fail(name);
    const int fd = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail(name);
    return fd;
}

// The name of a file of the grid and of the large folder: one name in ten long, one in twenty
// not ASCII, and now and then two that differ only in case.
std::string fileName(int file)
{
    std::string name = "file-" + std::to_string(file);
    if (file % 10 == 3)
        name += std::string(60, 'l');
    if (file % 20 == 7)
        name += "-\xc3\xa9t\xc3\xa9";
    if (file % 1000 == 1)
        name = "CLASH-" + std::to_string(file - 1);
    if (file % 1000 == 0)
        name = "clash-" + std::to_string(file);
    return name + ".dat";
}

void makeGrid(int root)
{
    for (int folder = 0; folder < 1000; ++folder) {
        const int fd = makeFolderAt(root, "folder-" + std::to_string(folder));
        for (int file = 0; file < 1000; ++file)
            makeFileAt(fd, fileName(file));
        close(fd);
    }
}

void makeLargeFolder(int root)
{
    const int fd = makeFolderAt(root, "large");
    for (int file = 0; file < 1000000; ++file)
        makeFileAt(fd, fileName(file));
    close(fd);
}

void makeChain(int root)
{
    int at = makeFolderAt(root, "d");
    for (int level = 1; level < chainDepth; ++level) {
        const int below = makeFolderAt(at, "d");
        close(at);
        at = below;
    }
    makeFileAt(at, "bottom.txt");
    close(at);
}

// Every spelling of "casevariant"'s first 13 letters but two: 8,192 names of one folder.
void makeCaseVariants(int root)
{
    const int fd = makeFolderAt(root, "cases");
    const std::string word = "casevariantxy";
    for (int variant = 0; variant < 8192; ++variant) {
        std::string name = word;
        for (int letter = 0; letter < 13; ++letter) {
            if (variant & (1 << letter))
                name[size_t(letter)] = char(name[size_t(letter)] - 'a' + 'A');
        }
        makeFileAt(fd, name);
    }
    close(fd);
}

// 8,000 names sharing a 70-character stem, as a camera's exports have: each plan's
// suggestion is cut to that stem and numbered.
void makeSharedStems(int root)
{
    const int fd = makeFolderAt(root, "stems");
    for (int take = 0; take < 8000; ++take) {
        char name[128];
        std::snprintf(name, sizeof name,
                      "Recording of the evening concert in the old town hall, Camera Two - Session %05d.mp4", take);
        makeFileAt(fd, name);
    }
    close(fd);
}

// The chain is too deep for a path: it is taken apart from the top, each folder's only
// subfolder moved up in its place.
void removeChain(const std::string &root)
{
    const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (;;) {
        const int top = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (top < 0)
            break;
        unlinkat(top, "bottom.txt", 0);
        const bool more = renameat(top, "d", fd, "next") == 0;
        close(top);
        unlinkat(fd, "d", AT_REMOVEDIR);
        if (!more || renameat(fd, "next", fd, "d") != 0)
            break;
    }
    close(fd);
}

// A command against its peer on the same tree, on two processors and on all.
bool measureBeside(const std::string &what, const std::vector<std::string> &command,
                   const std::vector<std::string> &peer, const char *peerName, int all, double target)
{
    bool met = true;
    for (int processors : {2, all}) {
        std::vector<Run> peerRuns, commandRuns;
        for (int i = 0; i < runs; ++i) {
            peerRuns.push_back(runOn(processors, peer));
            commandRuns.push_back(runOn(processors, command));
        }
        const std::string shown = what + ", " + std::to_string(processors) + " processors";
        met = report(shown.c_str(), median(commandRuns), peerName, median(peerRuns).seconds, target) && met;
        if (all <= 2)
            break;
    }
    return met;
}

// The plan of a tree against its check.
bool measurePlan(const std::string &program, const std::string &tree, const std::string &plan,
                 int all, double target)
{
    return measureBeside("brevitool-check --plan", {program, "--plan", plan, tree}, {program, tree}, "the check",
                         all, target);
}

// The check of a tree for every target at once against the check for Joliet alone: each name
// is read once for all of them.
bool measureAllTargets(const std::string &program, const std::string &tree, int all, double target)
{
    return measureBeside("brevitool-check, every target", {program, "--paths", "--target", everyTarget, tree},
                         {program, "--paths", "--target", "joliet", tree}, "joliet alone", all, target);
}

// The renames of a plan, its folders opened once, one after the other.
struct Renames
{
    std::vector<int> folders;
    std::vector<std::pair<std::string, std::string>> names; // old and new
    std::vector<int> in;                                    // each one's folder
};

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
        if (renameat2(renames.in[i], (forth ? from : to).c_str(), renames.in[i],
                      (forth ? to : from).c_str(), RENAME_NOREPLACE) != 0) {
            std::perror("renameat2");
            std::exit(1);
        }
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    return double(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
}

// 10,000 files of long names in 10 folders, renamed by --apply, and back by its journal.
bool measureApply(const std::string &program, const std::string &root)
{
    const std::string longName(70, 'r');
    for (int folder = 0; folder < 10; ++folder) {
        const std::string folderPath = root + "/renames-" + std::to_string(folder);
        mkdir(folderPath.c_str(), 0755);
        for (int file = 0; file < 1000; ++file) {
            const std::string path = folderPath + "/" + std::to_string(file) + "-" + longName + ".dat";
            close(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        }
    }
    const std::string plan = root + "/renames.csv";
    if (runOn(1, {program, "--plan", plan, root}).status != 1)
        return false;
    const Renames renames = renamesOf(plan);
    std::vector<double> loops;
    std::vector<Run> applies;
    for (int i = 0; i < runs; ++i) {
        loops.push_back(renameLoop(renames, true));
        renameLoop(renames, false);
        applies.push_back(runOn(1, {program, "--apply", plan}));
        const std::string journal = plan + ".journal" + (i == 0 ? "" : "-" + std::to_string(i + 1));
        runOn(1, {program, "--apply", journal});
        if (applies.back().status != 0)
            return false;
    }
    std::sort(loops.begin(), loops.end());
    return report("brevitool-check --apply, 10,000 renames", median(applies),
                  "renameat2", loops[loops.size() / 2], 2.0);
}

int processorCount()
{
    cpu_set_t set;
    sched_getaffinity(0, sizeof set, &set);
    return CPU_COUNT(&set);
}

struct Tree
{
    const char *name;
    std::function<void(int)> make;
    const char *folder;
    // Targets of the ratio to find: on 2 processors, and on 8 or more; none below 0.
    double onTwo, onEight;
};
}

int main(int argc, char *argv[])
{
    const std::string program = argc > 1 ? argv[1] : "./brevitool-check";
    // The trees go beside the build, on the disk the checker is meant for, not into memory.
    QTemporaryDir dir(QDir::currentPath() + QLatin1String("/check-tree-XXXXXX"));
    if (!dir.isValid())
        return 1;
    const std::string root = dir.path().toStdString();
    const int rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::vector<Tree> trees{
        {"grid of 1,000 x 1,000", makeGrid, "grid", 1.0, 0.5},
        {"one folder of 1,000,000", makeLargeFolder, "large", -1, 0.6},
        {"chain 100,000 deep", makeChain, "chain", 2.0, 2.0},
        {"8,192 case variants", makeCaseVariants, "cases", -1, -1},
        {"8,000 shared stems", makeSharedStems, "stems", -1, -1},
    };
    const int all = processorCount();
    if (all < 8)
        std::printf("(%d processors here: the targets for 8 or more are not measured)\n", all);
    bool met = true;
    for (const Tree &tree : trees) {
        std::printf("making the %s...\n", tree.name);
        std::fflush(stdout);
        const int fd = makeFolderAt(rootFd, tree.folder);
        tree.make(fd);
        close(fd);
        const std::string path = root + '/' + tree.folder;
        const std::vector<std::string> find{"find", path};
        const std::vector<std::string> check{program, "--paths", path};
        // Warm the cache; every tree holds findings, so the check ends with status 1.
        runOn(all, find);
        if (runOn(all, check).status != 1) {
            std::fprintf(stderr, "brevitool-check failed on the %s\n", tree.name);
            return 1;
        }
        std::vector<std::pair<int, double>> cases{{2, tree.onTwo}};
        if (all > 2)
            cases.push_back({all, all >= 8 ? tree.onEight : -1});
        long peakKiB = 0;
        for (const auto &[processors, target] : cases) {
            // Turn about, so that both see the same load of the machine.
            std::vector<Run> findRuns, checkRuns;
            for (int i = 0; i < runs; ++i) {
                findRuns.push_back(runOn(processors, find));
                checkRuns.push_back(runOn(processors, check));
            }
            const Run findRun = median(findRuns);
            const Run checkRun = median(checkRuns);
            const double ratio = checkRun.seconds / findRun.seconds;
            const bool judged = target >= 0;
            met = met && (!judged || ratio <= target);
            peakKiB = std::max(peakKiB, checkRun.peakKiB);
            char goal[32] = "";
            if (judged)
                std::snprintf(goal, sizeof goal, "(target <= %.1f x)", target);
            std::printf("%-24s %2d processors %8.0f ms %6.2f x find (%.0f ms) %-18s %s\n", tree.name,
                        processors, checkRun.seconds * 1e3, ratio, findRun.seconds * 1e3, goal,
                        !judged ? "" : ratio <= target ? "met" : "MISSED");
        }
        const bool memoryMet = peakKiB < memoryTargetKiB;
        met = met && memoryMet;
        std::printf("%-24s peak memory %8.1f MiB                       (target < 100 MiB)  %s\n",
                    tree.name, peakKiB / 1024.0, memoryMet ? "met" : "MISSED");
        std::fflush(stdout);
        if (tree.folder == std::string("grid")) {
            met = measurePlan(program, path, root + "/grid.csv", all, 1.5) && met;
            met = measureAllTargets(program, path, all, 1.2) && met;
        }
        // Names that all come to one stem cost planning no more than a try or two each.
        if (tree.folder == std::string("cases") || tree.folder == std::string("stems"))
            met = measurePlan(program, path, root + "/" + tree.folder + ".csv", all, 2.0) && met;
        if (tree.folder == std::string("chain"))
            removeChain(path);
    }
    const std::string renames = root + "/renames";
    mkdir(renames.c_str(), 0755);
    met = measureApply(program, renames) && met;
    close(rootFd);
    std::printf("removing the trees...\n");
    return met ? 0 : 1;
}
