// SPDX-License-Identifier: MIT
#include "checkruns.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs a program with its output thrown away, on the first `processors` processors.
Run runOn(int processors, const std::vector<std::string> &command)
{
    // The time runs from before the fork until the child has been waited for, so it includes
    // process creation and exec. The monotonic clock isn't moved when the system's date is set.
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu = 0; cpu < processors; ++cpu)
            CPU_SET(cpu, &set);
        // Set in the child, so the bench keeps its own processors; the mask survives exec, and the
        // program's threads inherit it.
        sched_setaffinity(0, sizeof set, &set);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        std::vector<char *> argv;
        for (const std::string &word : command)
            argv.push_back(const_cast<char *>(word.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails. _exit leaves the stdio buffers copied from the parent
        // unflushed, so its pending output isn't written twice.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 gives the resource usage of this child alone, and is called again when a signal
    // interrupts it.
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    // A child ended by a signal has no exit status and gets -1.
    return {double(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9,
            usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The median of the runs; the peak memory is the largest seen.
Run median(std::vector<Run> all)
{
    std::sort(all.begin(), all.end(), [](const Run &a, const Run &b) { return a.seconds < b.seconds; });
    // Five runs give index 2; an even number gives the upper of the two in the middle. The list
    // must not be empty.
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

int processorCount()
{
    cpu_set_t set;
    sched_getaffinity(0, sizeof set, &set);
    return CPU_COUNT(&set);
}
