// SPDX-License-Identifier: MIT
// Benchmark of brevitool-check --paths against `find` on generated trees, both measured in
// the same run on a warm cache: the time as a ratio to find's, on two processors and on all
// of them, and the checker's peak memory. The trees: a grid of 1,000 folders of 1,000 files,
// one folder of 1,000,000 names, a chain of 100,000 nested folders, and 8,192 names that differ
// only in letter case, and 8,000 long names that differ only near their end. Then the plans of
// the grid, the case variants and the shared stems against their checks, and an apply of
// 10,000 renames against a plain loop of renameat2 over the same names.

#include "checkplans.h"
#include "checkruns.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr long memoryTargetKiB = 100 * 1024;
constexpr int chainDepth = 100000;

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

struct Tree
{
    const char *name;
    std::function<void(int)> make;
    const char *folder;
    // Targets of the ratio to find: on 2 processors, and on 8 or more; none below 0.
    double onTwo, onEight;
};

// A tree made and checked, against find, on two processors and on all, with the check's peak
// memory; then the plan of the trees that have one.
bool benchTree(const Tree &tree, const std::string &program, const std::string &root, int rootFd,
               int all)
{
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
        std::exit(1);
    }
    std::vector<std::pair<int, double>> cases{{2, tree.onTwo}};
    if (all > 2)
        cases.push_back({all, all >= 8 ? tree.onEight : -1});
    bool met = true;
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
        met = measureAllTargets(program, path, all, 1.2, 0.5) && met;
        met = measurePlan(program, path, root + "/grid.csv", all, 1.5) && met;
    }
    // Names that all come to one stem cost planning no more than a try or two each.
    if (tree.folder == std::string("cases") || tree.folder == std::string("stems"))
        met = measurePlan(program, path, root + "/" + tree.folder + ".csv", all, 2.0) && met;
    if (tree.folder == std::string("chain"))
        removeChain(path);
    return met;
}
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
        {"one folder of 1,000,000", makeLargeFolder, "large", -1, 0.5},
        {"chain 100,000 deep", makeChain, "chain", 2.0, 2.0},
        {"8,192 case variants", makeCaseVariants, "cases", -1, -1},
        {"8,000 shared stems", makeSharedStems, "stems", -1, -1},
    };
    const int all = processorCount();
    if (all < 8)
        std::printf("(%d processors here: the targets for 8 or more are not measured)\n", all);
    bool met = true;
    for (const Tree &tree : trees)
        met = benchTree(tree, program, root, rootFd, all) && met;
    const std::string renames = root + "/renames";
    mkdir(renames.c_str(), 0755);
    met = measureApply(program, renames) && met;
    close(rootFd);
    std::printf("removing the trees...\n");
    return met ? 0 : 1;
}
