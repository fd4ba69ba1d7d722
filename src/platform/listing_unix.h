// SPDX-License-Identifier: MIT
#pragma once
// The listing of a folder's entries on Linux, straight from the kernel in large batches. A large
// folder on ext4 is read in several parts at once: ext4 lists a folder's entries in the order of
// their names' hashes and can be entered at any hash, so each part reads one range of hashes
// through a handle of its own, and the kernel's work on the names is shared out.

#include <cstdint>
#include <functional>
#include <string_view>

namespace platform::detail {

// One entry as the kernel lists it. The name is followed by a NUL, so that it can be handed to
// the system's calls as it is.
struct ListedEntry
{
    std::string_view name;
    unsigned char type; // DT_REG, DT_DIR, DT_LNK, ... or DT_UNKNOWN where the file system tells none
    std::uint64_t inode;
};

// The number of parts worth reading the folder in at once: one, unless the folder is large, on
// ext4, and more than one processor is at hand.
int listingParts(int folderFd);

// Hands every entry of the folder but "." and ".." that may be wanted to `found`, on the
// calling thread, in the order the kernel lists them, from the start, wherever the handle was
// left before. With more than one part, the parts after the first are read on threads of their
// own while the first is handed out; `mayBeWanted` tells them which entries to keep for it, and
// runs on any of them. Returns 0, or the error of a failed read.
using EntryTest = std::function<bool(const ListedEntry &entry)>;
int listEntries(int folderFd, int parts, const EntryTest &mayBeWanted,
                const std::function<void(const ListedEntry &entry)> &found);

} // namespace platform::detail
