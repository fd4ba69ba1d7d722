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
 * "held-naming", every link and every rename that never replaces, the steps that give a copy
 * its name, first makes the file BREVITOOL_HOLD names with "-reached" added, then waits while
 * the file BREVITOOL_HOLD names exists, but no longer than 10 seconds, the first time alone: a
 * test holds a copy, whole, just before it is named, and acts then. With "held-claim", the same holds every plain
 * rename of an entry whose name begins with ".brevitool-": the last move of a temporary entry to
 * its name, made on volumes without a rename that never replaces once that name is claimed by
 * an empty file. With "held-rename", links and the rename that never replaces are refused as
 * with "no-links", and the same holds the first plain rename: the one that follows the empty
 * file or folder claiming an entry's new name. With "held-owner", the same holds every change
 * of a file's owner, and with
 * "held-lock", every lock taken with flock(). With "held-case", renames behave as with
 * "keeps-case", and the same holds the first rename that never replaces of an entry whose name
 * begins with ".brevitool-": the second move of a change of case alone, from the temporary name
 * the entry was moved aside to. With
 * "no-proc", every path under /proc is
 * missing, as in a chroot or a container without it, and a file's reopening through
 * /proc/self/fd is held in the same way before it fails. With "stalled-renames", loaded into
 * the test itself, a rename to the name that BREVITOOL_STALLED_NAME gives waits while the file
 * that BREVITOOL_STALL names exists, as a volume that stops answering does, but no longer than
 * 30 seconds after the file was made, and is then the real one. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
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
    return inMode("no-links") || inMode("held-rename");
}

// Whether a change of letter case alone is a no-op, as on FAT through the kernel.
static int keepsCase(void)
{
    return inMode("keeps-case") || inMode("held-case");
}

static void waitWhileHeld(void);

// Whether a path lies under /proc while the mode hides it.
static int hiddenProc(const char *path)
{
    if (!inMode("no-proc") || strncmp(path, "/proc/", 6) != 0)
        return 0;
    if (strncmp(path, "/proc/self/fd/", 14) == 0)
        waitWhileHeld();
    errno = ENOENT;
    return 1;
}

// The mode that open() and openat() are given only along with O_CREAT or O_TMPFILE.
static mode_t modeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

int openat(int dirfd, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if (hiddenProc(path))
        return -1;
    int (*real)(int, const char *, int, ...) = (int (*)(int, const char *, int, ...))dlsym(RTLD_NEXT, "openat");
    return real(dirfd, path, flags, mode);
}

int open(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openat(AT_FDCWD, path, flags, mode);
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

// Says that a step the test holds is reached, and waits while the test holds it: the first
// such step of the process alone, so that what the test then does goes on unheld.
static void waitWhileHeld(void)
{
    static int heldOnce;
    const char *hold = getenv("BREVITOOL_HOLD");
    struct stat held;
    if (!hold || stat(hold, &held) != 0 || __atomic_exchange_n(&heldOnce, 1, __ATOMIC_SEQ_CST))
        return;
    char reached[4096];
    snprintf(reached, sizeof reached, "%s-reached", hold);
    const int fd = open(reached, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        close(fd);
    for (int wait = 0; wait < 1000 && stat(hold, &held) == 0; ++wait) {
        const struct timespec pause = {0, 10000000};
        nanosleep(&pause, NULL);
    }
}

// Whether a rename in keeps-case mode changes the letter case of a name alone, in one folder.
static int changesCaseAlone(int olddirfd, const char *oldpath, int newdirfd, const char *newpath)
{
    struct stat from, to;
    return keepsCase() && strcmp(oldpath, newpath) != 0 && strcasecmp(oldpath, newpath) == 0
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
    if ((inMode("held-claim") && strncmp(oldpath, ".brevitool-", 11) == 0) || inMode("held-rename"))
        waitWhileHeld();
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
    if (flags != 0 && (inMode("held-naming") || (inMode("held-case") && strncmp(oldpath, ".brevitool-", 11) == 0)))
        waitWhileHeld();
    if (flags == 0 || keepsCase() || inMode("held-naming") || inMode("stalled-renames")) {
        int (*real)(int, const char *, int, const char *, unsigned int) =
            (int (*)(int, const char *, int, const char *, unsigned int))dlsym(RTLD_NEXT, "renameat2");
        return real(olddirfd, oldpath, newdirfd, newpath, flags);
    }
    errno = EINVAL;
    return -1;
}

int flock(int fd, int operation)
{
    if (inMode("held-lock"))
        waitWhileHeld();
    int (*real)(int, int) = (int (*)(int, int))dlsym(RTLD_NEXT, "flock");
    return real(fd, operation);
}

int fchown(int fd, uid_t owner, gid_t group)
{
    if (inMode("held-owner"))
        waitWhileHeld();
    int (*real)(int, uid_t, gid_t) = (int (*)(int, uid_t, gid_t))dlsym(RTLD_NEXT, "fchown");
    return real(fd, owner, group);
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
    if (inMode("held-naming"))
        waitWhileHeld();
    if (hiddenProc(oldpath))
        return -1;
    if (withoutLinks()) {
        errno = EPERM;
        return -1;
    }
    int (*real)(int, const char *, int, const char *, int) =
        (int (*)(int, const char *, int, const char *, int))dlsym(RTLD_NEXT, "linkat");
    return real(olddirfd, oldpath, newdirfd, newpath, flags);
}
