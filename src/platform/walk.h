// SPDX-License-Identifier: MIT
#pragma once
// Reading a tree of folders, one folder at a time, each opened through its parent's Folder
// (files.h): no path is resolved twice and no link is followed. Names are the exact bytes the
// file system gives. Only the Linux side exists so far.

#include "files.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Lets the process hold as many open folders at once as the system allows it: a walk keeps a
// folder open while any of its subfolders waits, so a deep tree holds many. Returns how many
// files the process may now have open.
std::uint64_t allowManyOpenFolders();

// The user the process acts for (its effective user).
std::uint32_t currentUser();

// Whether the step succeeded; where it failed, its reason is put in `problem`.
inline bool succeeded(const Status &status, std::string &problem)
{
    if (!status)
        problem = status.reason();
    return status.ok();
}

// A file that Folder::createFile made, written in order; it closes when it goes.
class Folder::NewFile
{
public:
    NewFile() = default;
    NewFile(NewFile &&other) noexcept;
    NewFile &operator=(NewFile &&other) noexcept;
    NewFile(const NewFile &) = delete;
    ~NewFile();

    bool isOpen() const { return fd >= 0; }
    // Writes it all at the end, in one write while the system takes it so: a process killed
    // at any moment leaves it whole or absent.
    Status append(std::string_view data);
    // Cuts the file back to that size, its end where it writes on.
    Status truncate(std::uint64_t size);
    std::uint64_t size() const { return written; }
    // Puts it on the disc and closes it.
    Status finish();

private:
    friend class Folder;
    explicit NewFile(int fd) : fd(fd) {}
    int fd = -1;
    std::uint64_t written = 0;
};

} // namespace platform
