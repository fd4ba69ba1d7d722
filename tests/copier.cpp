// SPDX-License-Identifier: MIT
// A program that backs a file up the way Save does, and says when its copy is under way, so
// that a test can end it meanwhile: copier FOLDER NAME copies NAME into FOLDER/Backup. Once it
// has said so, it goes on only when its standard input gives a line or ends: a test can end it
// in the middle of its copy however slow the test itself is.

#include "platform/files.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: copier FOLDER NAME\n");
        return 2;
    }
    platform::Folder folder, backup;
    platform::FileId copied;
    bool told = false;
    platform::Status status = platform::Folder::open(argv[1], folder);
    if (status)
        status = folder.openSubfolder("Backup", backup);
    if (status) {
        status = folder.copyFile(argv[2], backup, argv[2], copied, [&told](std::int64_t, std::int64_t) {
            if (!told) {
                std::puts("copying");
                std::fflush(stdout);
                told = true;
                std::getchar();
            }
            return true;
        });
    }
    if (!status)
        std::fprintf(stderr, "copier: %s\n", status.reason().c_str());
    return status ? 0 : 1;
}
