// SPDX-License-Identifier: MIT
// A program that backs files up the way Save does, and says when its copies are under way, so
// that a test can end it meanwhile: copier FOLDER NAME... copies each NAME into FOLDER/Backup,
// all at once, each on a thread of its own. Once every copy has begun, it says so, and they go
// on only when its standard input gives a line or ends: a test can end it in the middle of its
// copies however slow the test itself is. copier --rename FOLDER OLD NEW renames as Save does.

#include "platform/files.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: copier FOLDER NAME... | copier --rename FOLDER OLD NEW\n");
        return 2;
    }
    platform::Folder folder, backup;
    if (argc == 5 && std::string_view(argv[1]) == "--rename") {
        platform::NativeString strandedAs;
        platform::Status renamed = platform::Folder::open(argv[2], folder);
        if (renamed)
            renamed = folder.renameFile(argv[3], argv[4], strandedAs);
        if (!renamed)
            std::fprintf(stderr, "copier: %s\n", renamed.reason().c_str());
        return renamed ? 0 : 1;
    }
    platform::Status status = platform::Folder::open(argv[1], folder);
    if (status)
        status = folder.openSubfolder("Backup", backup);
    if (!status) {
        std::fprintf(stderr, "copier: %s\n", status.reason().c_str());
        return 1;
    }
    const int copies = argc - 2;
    std::mutex guard;
    std::condition_variable changed;
    int begun = 0;
    bool goOn = false;
    std::vector<platform::Status> outcomes(static_cast<size_t>(copies));
    std::vector<std::thread> threads;
    for (int i = 0; i < copies; ++i) {
        threads.emplace_back([&, i] {
            bool told = false;
            platform::FileId copied;
            outcomes[size_t(i)] = folder.copyFile(argv[i + 2], backup, argv[i + 2], copied,
                [&](std::int64_t, std::int64_t) {
                    std::unique_lock<std::mutex> lock(guard);
                    if (!told) {
                        told = true;
                        ++begun;
                        changed.notify_all();
                        changed.wait(lock, [&] { return goOn; });
                    }
                    return true;
                });
            const std::lock_guard<std::mutex> lock(guard);
            if (!told) {
                ++begun; // failed before it began: nothing to wait for
                changed.notify_all();
            }
        });
    }
    {
        std::unique_lock<std::mutex> lock(guard);
        changed.wait(lock, [&] { return begun == copies; });
    }
    std::puts("copying");
    std::fflush(stdout);
    std::getchar();
    {
        const std::lock_guard<std::mutex> lock(guard);
        goOn = true;
    }
    changed.notify_all();
    int failed = 0;
    for (int i = 0; i < copies; ++i) {
        threads[size_t(i)].join();
        if (!outcomes[size_t(i)]) {
            std::fprintf(stderr, "copier: %s\n", outcomes[size_t(i)].reason().c_str());
            failed = 1;
        }
    }
    return failed;
}
