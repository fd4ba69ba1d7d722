// SPDX-License-Identifier: MIT
/* A user racing a Save from outside: changes entries over and over until it is ended, with
 * the rights it is started with. Paths are found anew each time, so a folder put in the place
 * of another is raced in its turn.
 *   racer exchange A B   swaps the entries A and B (both stay, each under the other's name)
 *   racer replace PATH   puts a new file with content of its own in the place of PATH
 *   racer claim PATH     makes a file of PATH as soon as the name is free, once
 * It writes "ready" once it has begun. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    const int exchange = argc == 4 && strcmp(argv[1], "exchange") == 0;
    const int replace = argc == 3 && strcmp(argv[1], "replace") == 0;
    const int claim = argc == 3 && strcmp(argv[1], "claim") == 0;
    if (!exchange && !replace && !claim) {
        fprintf(stderr, "usage: racer exchange A B | racer replace PATH | racer claim PATH\n");
        return 2;
    }
    char fresh[4096];
    snprintf(fresh, sizeof fresh, "%s.racer-new", argv[2]);
    puts("ready");
    fflush(stdout);
    for (unsigned long round = 0;; ++round) {
        if (claim) {
            const int fd = open(argv[2], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd >= 0) {
                close(fd);
                pause();
            }
            continue;
        }
        if (exchange) {
            renameat2(AT_FDCWD, argv[2], AT_FDCWD, argv[3], RENAME_EXCHANGE);
            continue;
        }
        char content[64];
        const int length = snprintf(content, sizeof content, "replacement %lu", round);
        const int fd = open(fresh, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            if (write(fd, content, (size_t)length) != length)
                perror("racer: write");
            close(fd);
            rename(fresh, argv[2]);
        }
    }
}
