// Benchmark of brevitool-check against `find` on a generated tree of a million entries, both
// measured in the same run on a warm cache: the time of `brevitool-check --paths` as a
// ratio to find's, on two processors and on all of them, and the checker's peak memory.
// Then the plan of that tree against its check, and an apply of 10,000 renames against a
// plain loop of renameat2 over the same names.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <linux/fs.h>
#include <ctime>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr int topFolders = 100;
constexpr int foldersEach = 100; // 10,000 folders
constexpr int filesEach = 100;   // 1,000,000 files
constexpr int runs = 7;
constexpr long memoryTargetKiB = 100 * 1024;

// 10,000 folders of 100 files: one name in ten long, one in twenty not ASCII, and in every
// hundredth folder two names that differ only in case.
void makeTree(const std::string &root)
{
    const std::string longTail(60, 'l');
    for (int top = 0; top < topFolders; ++top) {
        const std::string topPath = root + "/top" + std::to_string(top);
        mkdir(topPath.c_str(), 0755);
        for (int folder = 0; folder < foldersEach; ++folder) {
            const std::string folderPath = topPath + "/folder-" + std::to_string(folder);
            mkdir(folderPath.c_str(), 0755);
            for (int file = 0; file < filesEach; ++file) {
                std::string name = "file-" + std::to_string(file);
                if (file % 10 == 3)
                    name += longTail;
                if (file % 20 == 7)
                    name += "-\xc3\xa9t\xc3\xa9";
                if (file == 0 && folder == 0)
                    name = "Clash.txt";
                if (file == 1 && folder == 0)
                    name = "CLASH.TXT";
                const std::string path = folderPath + "/" + name + ".dat";
                const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                if (fd < 0) {
                    std::perror(path.c_str());
                    std::exit(1);
                }
                close(fd);
            }
        }
    }
}

struct Run
{
    double seconds;
    long peakKiB;
    int status;
};

// Runs a program with its output thrown away, on the first `processors` processors.
Run runOn(int processors, const std::vector<std::string> &command)
{
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu = 0; cpu < processors; ++cpu)
            CPU_SET(cpu, &set);
        sched_setaffinity(0, sizeof set, &set);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        std::vector<char *> argv;
        for (const std::string &word : command)
            argv.push_back(const_cast<char *>(word.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    return {double(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9,
            usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The median of the runs; the peak memory is the largest seen.
Run median(std::vector<Run> all)
{
    std::sort(all.begin(), all.end(), [](const Run &a, const Run &b) { return a.seconds < b.seconds; });
    Run middle = all[all.size() / 2];
    for (const Run &run : all)
        middle.peakKiB = std::max(middle.peakKiB, run.peakKiB);
    return middle;
}

// A ratio of two medians, told against its target.
bool report(const char *what, const Run &measured, const char *peer, double peerSeconds, double target)
{
    const double ratio = measured.seconds / peerSeconds;
    std::printf("%-40s %7.0f ms   %5.2f x %s (%.0f ms)  (target <= %.1f x)  %s\n", what,
                measured.seconds * 1e3, ratio, peer, peerSeconds * 1e3, target,
                ratio <= target ? "met" : "MISSED");
    return ratio <= target;
}

// The plan of the grid against its check, on two processors and on all.
bool measurePlan(const std::string &program, const std::string &tree, const std::string &plan,
                 int all)
{
    bool met = true;
    for (int processors : {2, all}) {
        std::vector<Run> checkRuns, planRuns;
        for (int i = 0; i < runs; ++i) {
            checkRuns.push_back(runOn(processors, {program, tree}));
            planRuns.push_back(runOn(processors, {program, "--plan", plan, tree}));
        }
        const std::string what = "brevitool-check --plan, " + std::to_string(processors) + " processors";
        met = report(what.c_str(), median(planRuns), "the check", median(checkRuns).seconds, 1.5) && met;
        if (all <= 2)
            break;
    }
    return met;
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
        if (fields.size() != 6)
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
}

int main(int argc, char *argv[])
{
    const std::string program = argc > 1 ? argv[1] : "./brevitool-check";
    // The tree goes beside the build, on the disk the checker is meant for, not into memory.
    QTemporaryDir dir(QDir::currentPath() + QLatin1String("/check-tree-XXXXXX"));
    if (!dir.isValid())
        return 1;
    const std::string tree = dir.path().toStdString();
    std::printf("brevitool-check: making a tree of %d folders and %d files...\n",
                topFolders * foldersEach, topFolders * foldersEach * filesEach);
    std::fflush(stdout);
    makeTree(tree);

    const std::vector<std::string> find{"find", tree};
    const std::vector<std::string> check{program, "--paths", tree};
    // Warm the cache; a check that finds the tree's long names ends with status 1.
    runOn(processorCount(), find);
    if (runOn(processorCount(), check).status != 1) {
        std::fprintf(stderr, "brevitool-check failed on the tree\n");
        return 1;
    }

    bool met = true;
    const int all = processorCount();
    std::vector<std::pair<int, double>> cases{{2, 1.0}};
    if (all >= 8)
        cases.push_back({all, 0.5});
    else
        std::printf("(%d processors here: the target for 8 or more is not measured)\n", all);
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
        met = met && ratio <= target;
        peakKiB = std::max(peakKiB, checkRun.peakKiB);
        std::printf("brevitool-check --paths, %2d processors %7.0f ms   %5.2f x find (%.0f ms)  "
                    "(target <= %.1f x)  %s\n",
                    processors, checkRun.seconds * 1e3, ratio, findRun.seconds * 1e3, target,
                    ratio <= target ? "met" : "MISSED");
    }
    const bool memoryMet = peakKiB < memoryTargetKiB;
    std::printf("brevitool-check peak memory %14.1f MiB                    (target < 100 MiB)  %s\n",
                peakKiB / 1024.0, memoryMet ? "met" : "MISSED");
    QTemporaryDir plans(QDir::currentPath() + QLatin1String("/plan-XXXXXX"));
    if (!plans.isValid())
        return 1;
    met = measurePlan(program, tree, plans.filePath(QStringLiteral("grid.csv")).toStdString(), all) && met;
    met = measureApply(program, plans.path().toStdString()) && met;
    std::printf("removing the tree...\n");
    return met && memoryMet ? 0 : 1;
}
