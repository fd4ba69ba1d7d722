// SPDX-License-Identifier: MIT
// The steps that a signal ending the program undoes: a temporary file removed, an empty claim
// of a name removed, an entry moved aside moved back.

#include "files_unix.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using namespace detail;

namespace {
constexpr int freeSlot = -1, claimed = -2;
} // namespace

// What a signal that ends the program undoes: each pending step in a slot of its own, claimed
// and cleared around the step. A slot is being written while its folder is `claimed`.
struct detail::PendingSlot
{
    std::atomic<int> folder{freeSlot};
    PendingUndo::Kind kind = PendingUndo::Remove;
    char name[NAME_MAX + 1];
    char original[NAME_MAX + 1];
    struct stat claim;
};

namespace {
PendingSlot pendingSlots[16];
constexpr int endingSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The handlers are set while any step is pending, by the first, and put back by the last.
std::mutex handlersGuard;
int stepsPending = 0;
struct sigaction previousActions[std::size(endingSignals)];

void copyName(char (&to)[NAME_MAX + 1], const char *name)
{
    const size_t length = std::min(std::strlen(name), sizeof to - 1);
    std::memcpy(to, name, length);
    to[length] = '\0';
}

// Removals first, so that an empty claim of a name no longer holds the name that an entry moved
// aside goes back to (on a volume that ignores case, the claim of the new spelling does).
void undoPending(int signal)
{
    for (const bool removals : {true, false}) {
        for (PendingSlot &slot : pendingSlots) {
            if ((slot.kind != PendingUndo::MoveBack) != removals)
                continue;
            const int folder = slot.folder.exchange(freeSlot);
            struct stat now;
            if (folder < 0) {
                continue;
            } else if (slot.kind == PendingUndo::Remove) {
                unlinkat(folder, slot.name, 0);
            } else if (slot.kind == PendingUndo::RemoveClaim) {
                if (fstatat(folder, slot.name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_size == 0
                    && identityOf(now) == identityOf(slot.claim))
                    unlinkat(folder, slot.name, 0);
            } else if (fstatat(folder, slot.original, &now, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
                renameat(folder, slot.name, folder, slot.original);
            }
        }
    }
    for (size_t i = 0; i < std::size(endingSignals); ++i) {
        if (endingSignals[i] == signal)
            sigaction(signal, &previousActions[i], nullptr);
    }
    raise(signal); // what the program does with the signal otherwise: ends, as a rule
}
} // namespace

detail::PendingUndo::PendingUndo(Kind kind, int folder, const char *name, const char *original,
                                 const struct stat *claim)
{
    {
        const std::lock_guard<std::mutex> guard(handlersGuard);
        if (stepsPending++ == 0) {
            struct sigaction undoing = {};
            undoing.sa_handler = undoPending;
            sigemptyset(&undoing.sa_mask);
            for (size_t i = 0; i < std::size(endingSignals); ++i)
                sigaction(endingSignals[i], &undoing, &previousActions[i]);
        }
    }
    for (PendingSlot &candidate : pendingSlots) {
        int free = freeSlot;
        if (candidate.folder.compare_exchange_strong(free, claimed)) {
            candidate.kind = kind;
            copyName(candidate.name, name);
            copyName(candidate.original, original ? original : "");
            if (claim)
                candidate.claim = *claim;
            candidate.folder = folder;
            slot = &candidate;
            break;
        }
    }
}

detail::PendingUndo::~PendingUndo()
{
    if (slot)
        slot->folder = freeSlot;
    const std::lock_guard<std::mutex> guard(handlersGuard);
    if (--stepsPending == 0) {
        for (size_t i = 0; i < std::size(endingSignals); ++i)
            sigaction(endingSignals[i], &previousActions[i], nullptr);
    }
}

} // namespace platform
