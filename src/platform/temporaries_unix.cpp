// SPDX-License-Identifier: MIT
#include "temporaries_unix.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using namespace detail;

namespace {
// The key that marks this user's temporary copies as their own: 16 random bytes in a file that
// the user alone owns and can read, in their state folder, made on first need. False where it
// cannot be had; then no temporary file is ever taken for one left behind.
bool temporaryKey(std::uint64_t (&key)[2])
{
    const char *state = std::getenv("XDG_STATE_HOME"), *home = std::getenv("HOME");
    std::string folder = state && state[0] == '/' ? std::string(state)
        : home && home[0] == '/'                  ? std::string(home) + "/.local/state"
                                                  : std::string();
    if (folder.empty())
        return false;
    folder += "/brevitool";
    for (size_t end = 1; end != std::string::npos; end = folder.find('/', end + 1))
        mkdir(folder.substr(0, end).c_str(), 0700);
    mkdir(folder.c_str(), 0700);
    const std::string path = folder + "/temporaries.key";
    if (Fd made(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)); made.valid()) {
        std::uint64_t fresh[2];
        if (getrandom(fresh, sizeof fresh, 0) != ssize_t(sizeof fresh)
            || write(made.get(), fresh, sizeof fresh) != ssize_t(sizeof fresh))
            return false;
    }
    const Fd file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status;
    return file.valid() && fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode)
        && status.st_uid == geteuid() && (status.st_mode & 077) == 0 && status.st_size == sizeof key
        && read(file.get(), key, sizeof key) == ssize_t(sizeof key);
}

// SipHash-2-4 of a text under a key: a tag that no one without the key can make.
std::uint64_t tagOf(const std::uint64_t (&key)[2], std::string_view text)
{
    std::uint64_t v0 = 0x736f6d6570736575 ^ key[0], v1 = 0x646f72616e646f6d ^ key[1];
    std::uint64_t v2 = 0x6c7967656e657261 ^ key[0], v3 = 0x7465646279746573 ^ key[1];
    const auto rotate = [](std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); };
    const auto rounds = [&](int count) {
        for (int i = 0; i < count; ++i) {
            v0 += v1; v1 = rotate(v1, 13); v1 ^= v0; v0 = rotate(v0, 32);
            v2 += v3; v3 = rotate(v3, 16); v3 ^= v2;
            v0 += v3; v3 = rotate(v3, 21); v3 ^= v0;
            v2 += v1; v1 = rotate(v1, 17); v1 ^= v2; v2 = rotate(v2, 32);
        }
    };
    const auto absorb = [&](std::uint64_t word) {
        v3 ^= word;
        rounds(2);
        v0 ^= word;
    };
    std::uint64_t word = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        word |= std::uint64_t(std::uint8_t(text[i])) << (8 * (i % 8));
        if (i % 8 == 7) {
            absorb(word);
            word = 0;
        }
    }
    absorb(word | std::uint64_t(text.size()) << 56);
    v2 ^= 0xff;
    rounds(4);
    return v0 ^ v1 ^ v2 ^ v3;
}

// A temporary copy's name: a random one that temporaryName() makes, and its tag under the key.
// A file whose name has no right tag was not made by this user's copies, whatever it looks like.
NativeString markedName(const NativeString &random, const std::uint64_t (&key)[2])
{
    char tag[17];
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(tagOf(key, random)));
    return random + tag;
}

bool isMarkedName(const char *name, const std::uint64_t (&key)[2])
{
    const std::string_view text(name);
    return text.size() > 16 && markedName(NativeString(text.substr(0, text.size() - 16)), key) == text;
}

// Removes temporary copies that this user's copies left when they were killed (SIGKILL, or a
// crash), where no signal handler could: only a regular file of this user's with one name alone,
// whose name bears the key's tag, and that no copy holds (a copy under way holds a lock on its
// file until it has its name).
void removeStaleTemporaries(int folder, const std::uint64_t (&key)[2])
{
    const DirStream dir = streamOf(folder);
    for (const dirent *entry = dir ? readdir(dir.get()) : nullptr; entry; entry = readdir(dir.get())) {
        struct stat named, held;
        if (!isMarkedName(entry->d_name, key)
            || fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)
            || named.st_nlink != 1 || named.st_uid != geteuid())
            continue;
        Fd file(openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (file.valid() && fstat(file.get(), &held) == 0 && identityOf(held) == identityOf(named)
            && flock(file.get(), LOCK_EX | LOCK_NB) == 0
            && fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0
            && identityOf(held) == identityOf(named))
            unlinkat(folder, entry->d_name, 0);
    }
}

// Takes the lock that, kept until a file just made has its name, tells another copy's cleaning
// that the file is under way. Between the making and the lock, that cleaning may have taken
// the file for one left behind and removed it: then the file is no longer under its name, and
// another one is made. A volume that has no such locks has no cleaning either.
bool lockedUnderItsName(int folder, const char *name, int file)
{
    if (flock(file, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return false; // a cleaning holds it, and removes it
    struct stat held, named;
    return fstat(file, &held) == 0 && fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0
        && identityOf(held) == identityOf(named);
}
} // namespace

Status detail::makeTemporary(int folder, NativeString &name, Fd &file)
{
    std::uint64_t key[2];
    if (temporaryKey(key))
        removeStaleTemporaries(folder, key);
    else if (getrandom(key, sizeof key, 0) != ssize_t(sizeof key))
        return lastError();
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = markedName(temporaryName(), key);
        file = Fd(openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.valid() && errno != EEXIST)
            return lastError();
        if (file.valid() && lockedUnderItsName(folder, name.c_str(), file.get()))
            return {};
        file = Fd();
    }
    return Status::failure(EEXIST);
}

} // namespace platform
