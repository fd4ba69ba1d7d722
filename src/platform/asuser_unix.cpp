// SPDX-License-Identifier: MIT
// A step run with a user's rights, by root: on a thread of its own, whose file system rights
// alone are the user's.

#include "files_unix.h"

#include <grp.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {
// The groups a user belongs to, by the user database; only the given one for a user it lacks.
std::vector<gid_t> groupsOf(uid_t uid, gid_t &group)
{
    std::vector<char> buffer(16384);
    struct passwd entry, *found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {group};
    group = found->pw_gid;
    std::vector<gid_t> groups(64);
    for (int count = int(groups.size());;) {
        if (getgrouplist(found->pw_name, group, groups.data(), &count) >= 0) {
            groups.resize(size_t(count));
            return groups;
        }
        groups.resize(size_t(count));
    }
}
} // namespace

namespace detail {
// The system calls are made directly, since the C library's wrappers change every thread's
// rights.
Status asUser(uid_t uid, gid_t group, const std::function<Status()> &step)
{
    Status outcome;
    std::thread([&] {
        std::vector<gid_t> groups = groupsOf(uid, group);
        if (syscall(SYS_setgroups, groups.size(), groups.data()) != 0
            || syscall(SYS_setfsgid, group) < 0 || syscall(SYS_setfsuid, uid) < 0
            || gid_t(syscall(SYS_setfsgid, -1)) != group || uid_t(syscall(SYS_setfsuid, -1)) != uid) {
            outcome = Status::failure(EPERM);
            return;
        }
        outcome = step();
    }).join();
    return outcome;
}

} // namespace detail

} // namespace platform
