/* Makes this process's file systems behave like those that FUSE drivers for FAT, exFAT and
 * NTFS present. Loaded with LD_PRELOAD, it refuses the rename that never replaces with
 * EINVAL and, when BREVITOOL_FAKE_FS is "no-links", hard links with EPERM, so the tests reach
 * the platform layer's fallbacks on any machine. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

static int withoutLinks(void)
{
    const char *mode = getenv("BREVITOOL_FAKE_FS");
    return mode && strcmp(mode, "no-links") == 0;
}

int renameat2(int olddirfd, const char *oldpath, int newdirfd, const char *newpath,
              unsigned int flags)
{
    if (flags == 0) {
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
