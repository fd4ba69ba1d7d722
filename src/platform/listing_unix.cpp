// SPDX-License-Identifier: MIT
#include "listing_unix.h"

#include "files_unix.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <linux/magic.h>
#include <new>
#include <sched.h>
#include <string>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace platform::detail {

namespace {
// ext4's positions in a folder indexed by hashes, for a 64-bit process: below 2^63.
constexpr std::uint64_t hashPositions = std::uint64_t(1) << 63;
// A part takes at least this much of the folder's blocks, so that threads are made for large
// folders only; and few parts are enough to share out the kernel's work.
constexpr std::uint64_t bytesPerPart = 512 * 1024;
constexpr int mostParts = 8;

bool isDotOrDotDot(std::string_view name)
{
    return name == "." || name == "..";
}

// Hands out the entries of one range of positions, [from, to), read through `fd` from `from`
// on. Each entry's d_off is the position of the entry after it, so the last of the range is
// the one whose d_off reaches `to`.
int readRange(int fd, std::uint64_t from, std::uint64_t to, const std::function<void(const ListedEntry &)> &found)
{
    if (lseek(fd, off_t(from), SEEK_SET) < 0)
        // A folder listed in the order of its blocks has no position this far: the first
        // range holds every entry.
        return from > 0 && errno == EINVAL ? 0 : errno;
    alignas(dirent64) std::array<char, 64 * 1024> buffer;
    for (;;) {
        const ssize_t filled = getdents64(fd, buffer.data(), buffer.size());
        if (filled < 0 && errno == EINTR)
            continue;
        if (filled <= 0)
            return filled < 0 ? errno : 0;
        for (ssize_t at = 0; at < filled;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer.data() + at);
            at += entry->d_reclen;
            const std::string_view name(entry->d_name);
            if (!isDotOrDotDot(name))
                found({name, entry->d_type, std::uint64_t(entry->d_ino)});
            if (std::uint64_t(entry->d_off) >= to)
                return 0;
        }
    }
}

// A block of memory mapped for itself: freed, it goes back to the system at once, whichever
// thread made it, rather than stay with the allocator of a thread that is gone.
class Block
{
public:
    static constexpr std::size_t size = 1024 * 1024;

    Block() : bytes(static_cast<char *>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)))
    {
        if (bytes == MAP_FAILED)
            throw std::bad_alloc();
    }
    ~Block()
    {
        if (bytes)
            munmap(bytes, size);
    }
    Block(Block &&other) noexcept : bytes(std::exchange(other.bytes, nullptr)), used(other.used) {}
    Block &operator=(Block &&) = delete;

    char *bytes;
    std::size_t used = 0;
};

// The entries of a part read on a thread of its own, kept until the parts before it are
// handed out. Each is kept as its inode, its type, its name and a NUL, in blocks that are
// filled and never grown, so that keeping costs no copies and little more room than the
// names; each block goes as soon as it is handed out.
class KeptPart
{
public:
    int error = 0;

    void keep(const ListedEntry &entry)
    {
        // A name has at most NAME_MAX bytes: a record always fits in a block.
        const std::size_t size = sizeof entry.inode + 1 + entry.name.size() + 1;
        if (blocks.empty() || Block::size - blocks.back().used < size)
            blocks.emplace_back();
        Block &block = blocks.back();
        char *at = block.bytes + block.used;
        std::memcpy(at, &entry.inode, sizeof entry.inode);
        at[sizeof entry.inode] = char(entry.type);
        std::memcpy(at + sizeof entry.inode + 1, entry.name.data(), entry.name.size());
        at[size - 1] = '\0';
        block.used += size;
    }

    void handOut(const std::function<void(const ListedEntry &)> &found)
    {
        for (; !blocks.empty(); blocks.pop_front()) {
            const Block &block = blocks.front();
            for (std::size_t at = 0; at < block.used;) {
                ListedEntry entry{};
                std::memcpy(&entry.inode, block.bytes + at, sizeof entry.inode);
                entry.type = static_cast<unsigned char>(block.bytes[at + sizeof entry.inode]);
                entry.name = std::string_view(block.bytes + at + sizeof entry.inode + 1);
                at += sizeof entry.inode + 1 + entry.name.size() + 1;
                found(entry);
            }
        }
    }

private:
    std::deque<Block> blocks;
};

int processorCount()
{
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}
// The threads that read the parts after the first: whatever `found` throws, none is left
// running.
struct Readers
{
    std::vector<std::thread> threads;
    ~Readers()
    {
        for (std::thread &thread : threads) {
            if (thread.joinable())
                thread.join();
        }
    }
};

// The whole folder read in one part, through a handle of its own.
int readWhole(int folderFd, const EntryTest &mayBeWanted,
              const std::function<void(const ListedEntry &)> &found)
{
    const Fd copy(fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
    return copy.valid() ? readRange(copy.get(), 0, UINT64_MAX, [&](const ListedEntry &entry) {
        if (mayBeWanted(entry))
            found(entry);
    }) : errno;
}
} // namespace

int listingParts(int folderFd)
{
    struct statfs volume;
    struct stat status;
    if (fstatfs(folderFd, &volume) != 0 || volume.f_type != EXT4_SUPER_MAGIC
        || fstat(folderFd, &status) != 0)
        return 1;
    const std::uint64_t bySize = std::uint64_t(status.st_size) / bytesPerPart;
    return int(std::max<std::uint64_t>(1, std::min<std::uint64_t>({bySize, std::uint64_t(processorCount()),
                                                                   std::uint64_t(mostParts)})));
}

int listEntries(int folderFd, int parts, const EntryTest &mayBeWanted,
                const std::function<void(const ListedEntry &)> &found)
{
    // Each part needs a handle of its own, with a position of its own: a copy of the handle
    // shares the one position. A folder that lets its names be read but not be entered gives
    // no other handle, and is read in one part.
    Fd first(parts > 1 ? openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
    if (!first.valid())
        return readWhole(folderFd, mayBeWanted, found);
    const std::uint64_t span = hashPositions / std::uint64_t(parts);
    const auto rangeEnd = [&](int part) { return part + 1 == parts ? UINT64_MAX : span * std::uint64_t(part + 1); };
    std::vector<KeptPart> kept(static_cast<std::size_t>(parts));
    const auto readKept = [&](int part) {
        KeptPart &into = kept[std::size_t(part)];
        const Fd own(openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        try {
            into.error = !own.valid() ? errno
                : readRange(own.get(), span * std::uint64_t(part), rangeEnd(part),
                            [&](const ListedEntry &entry) {
                                if (mayBeWanted(entry))
                                    into.keep(entry);
                            });
        } catch (const std::bad_alloc &) {
            into.error = ENOMEM; // a thread's own failure, told as a failed read
        }
    };
    Readers readers;
    for (int part = 1; part < parts; ++part) {
        try {
            readers.threads.emplace_back(readKept, part);
        } catch (const std::system_error &) {
            break; // the parts left are read here, after the first
        }
    }
    int error = readRange(first.get(), 0, rangeEnd(0), [&](const ListedEntry &entry) {
        if (mayBeWanted(entry))
            found(entry);
    });
    for (int part = 1; part < parts; ++part) {
        if (std::size_t(part) <= readers.threads.size())
            readers.threads[std::size_t(part - 1)].join();
        else
            readKept(part);
        KeptPart &read = kept[std::size_t(part)];
        error = error ? error : read.error;
        if (!error)
            read.handOut(found);
    }
    return error;
}

} // namespace platform::detail
