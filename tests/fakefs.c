// SPDX-License-Identifier: MIT
/* Makes this process's file systems behave like those that FUSE drivers for FAT, exFAT and
 * NTFS present. Loaded with LD_PRELOAD, it refuses the rename that never replaces with
 * EINVAL and, when BREVITOOL_FAKE_FS is "no-links", hard links with EPERM, so the tests reach
 * the platform layer's fallbacks on any machine. With "slow-reads", loaded into a FUSE
 * driver, it makes every read of its image take a fifth of a millisecond, so that a copy from
 * the volume lasts long enough to be cancelled. With "slow-folders", every read of a folder
 * takes 5 milliseconds, so that a check of a tree lasts long enough to show its progress. With
 * "stalled-reads", every read waits while the file that BREVITOOL_STALL names exists, as a
 * volume that stops answering does, but no longer than 3 seconds after the file was made, so
 * that no volume stays stalled for good, nor holds up for long the other programs that ask it
 * for its size. With "keeps-case", a rename that changes the letter case of a name alone, within
 * one folder, behaves as FAT through the kernel does: the plain rename reports success and
 * the entry keeps its old spelling, and the rename that never replaces finds the name taken,
 * since the file itself answers for it; every other rename is the real one. With
 * "stalled-renames", loaded into the test itself, a rename to the name that
 * BREVITOOL_STALLED_NAME gives waits while the file that BREVITOOL_STALL names exists, as a
 * volume that stops answering does, but no longer than 30 seconds after the file was made,
 * and is then the real one. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static int inMode(const char *wanted)
{
    const char *mode = getenv("BREVITOOL_FAKE_FS");
    return mode && strcmp(mode, wanted) == 0;
}

static int withoutLinks(void)
{
    return inMode("no-links");
}

// Waits while the stall file exists, for at most `longest` seconds after it was made.
static void waitForStall(time_t longest)
{
    const char *stall = getenv("BREVITOOL_STALL");
    struct stat made;
    while (stall && stat(stall, &made) == 0 && time(NULL) - made.st_mtime < longest) {
        const struct timespec pause = {0, 10000000};
        nanosleep(&pause, NULL);
    }
}

ssize_t read(int fd, void *buffer, size_t count)
{
    if (inMode("slow-reads")) {
        const struct timespec pause = {0, 200000};
        nanosleep(&pause, NULL);
    }
    if (inMode("stalled-reads"))
        waitForStall(3);
    ssize_t (*real)(int, void *, size_t) = (ssize_t (*)(int, void *, size_t))dlsym(RTLD_NEXT, "read");
    return real(fd, buffer, count);
}

ssize_t getdents64(int fd, void *buffer, size_t count)
{
    if (inMode("slow-folders")) {
        const struct timespec pause = {0, 5000000};
        nanosleep(&pause, NULL);
    }
    ssize_t (*real)(int, void *, size_t) =
        (ssize_t (*)(int, void *, size_t))dlsym(RTLD_NEXT, "getdents64");
    return real(fd, buffer, count);
}

// Whether a rename in keeps-case mode changes the letter case of a name alone, in one folder.
static int changesCaseAlone(int olddirfd, const char *oldpath, int newdirfd, const char *newpath)
{
    struct stat from, to;
    return inMode("keeps-case") && strcmp(oldpath, newpath) != 0 && strcasecmp(oldpath, newpath) == 0
        && fstat(olddirfd, &from) == 0 && fstat(newdirfd, &to) == 0
        && from.st_dev == to.st_dev && from.st_ino == to.st_ino;
}

// In stalled-renames mode, waits before a rename to the stalled name.
static void stallRenameTo(const char *newpath)
{
    const char *stalled = getenv("BREVITOOL_STALLED_NAME");
    const char *last = strrchr(newpath, '/');
    if (inMode("stalled-renames") && stalled && strcmp(last ? last + 1 : newpath, stalled) == 0)
        waitForStall(30);
}

int renameat(int olddirfd, const char *oldpath, int newdirfd, const char *newpath)
{
    stallRenameTo(newpath);
    if (changesCaseAlone(olddirfd, oldpath, newdirfd, newpath))
        return 0;
    int (*real)(int, const char *, int, const char *) =
        (int (*)(int, const char *, int, const char *))dlsym(RTLD_NEXT, "renameat");
    return real(olddirfd, oldpath, newdirfd, newpath);
}

int renameat2(int olddirfd, const char *oldpath, int newdirfd, const char *newpath,
              unsigned int flags)
{
    stallRenameTo(newpath);
    if (changesCaseAlone(olddirfd, oldpath, newdirfd, newpath)) {
        if (flags == 0)
            return 0;
        errno = EEXIST;
        return -1;
    }
    if (flags == 0 || inMode("keeps-case") || inMode("stalled-renames")) {
        int (*real)(int, const char *, int, const char *, unsigned int) =
            (int (*)(int, const char *, int, const char *, unsigned int))dlsym(RTLD_NEXT, "renameat2");
        return real(olddirfd, oldpath, newdirfd, newpath, flags);
    }
    errno = EINVAL;
    return -1;
}

int link(const char *oldpath, const char *newpath)
{
    if (withoutLinks()) {
        errno = EPERM;
        return -1;
    }
    int (*real)(const char *, const char *) =
        (int (*)(const char *, const char *))dlsym(RTLD_NEXT, "link");
    return real(oldpath, newpath);
}

int linkat(int olddirfd, const char *oldpath, int newdirfd, const char *newpath, int flags)
{
    if (withoutLinks()) {
        errno = EPERM;
        return -1;
    }
    int (*real)(int, const char *, int, const char *, int) =
        (int (*)(int, const char *, int, const char *, int))dlsym(RTLD_NEXT, "linkat");
    return real(olddirfd, oldpath, newdirfd, newpath, flags);
}
