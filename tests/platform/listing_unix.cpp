// SPDX-License-Identifier: MIT
// The Linux listing of a folder's entries, read whole and in parts at once: every way of
// reading gives the very entries of one plain read, in its order, on whatever file system the
// temporary folder lies (the parts share out the work on ext4 alone; elsewhere the first part
// finds every entry).

#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include <doctest/doctest.h>

#include "platform/files_unix.h"
#include "platform/listing_unix.h"

#include <filesystem>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace fs = std::filesystem;
using platform::detail::Fd;
using platform::detail::ListedEntry;

namespace {
using Listed = std::vector<std::tuple<std::string, unsigned char, std::uint64_t>>;

struct Scratch
{
    fs::path root;
    Fd folder;

    Scratch()
    {
        std::random_device seed;
        root = fs::temp_directory_path() / ("brevitool-listing-" + std::to_string(seed()));
        fs::create_directory(root);
        folder = Fd(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        REQUIRE(folder.valid());
    }
    ~Scratch()
    {
        std::error_code ignored;
        fs::permissions(root, fs::perms::owner_all, ignored);
        fs::remove_all(root, ignored);
    }

    bool onExt4() const
    {
        struct statfs volume;
        return fstatfs(folder.get(), &volume) == 0 && volume.f_type == EXT4_SUPER_MAGIC;
    }

    // Files, folders and links of names of any byte but '/' and NUL, of 1 to 120 bytes.
    void fill(int count)
    {
        std::mt19937 random(36);
        for (int i = 0; i < count; ++i) {
            std::string name = std::to_string(i) + '-';
            const int length = 1 + int(random() % 120);
            while (int(name.size()) < length) {
                const char c = char(1 + random() % 255);
                if (c != '/')
                    name += c;
            }
            int made = 0;
            if (i % 97 == 0)
                made = mkdirat(folder.get(), name.c_str(), 0755);
            else if (i % 89 == 0)
                made = symlinkat("nowhere", folder.get(), name.c_str());
            else
                made = close(openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
            REQUIRE(made == 0);
        }
    }

    Listed listed(int parts) const
    {
        Listed found;
        const auto every = [](const ListedEntry &) { return true; };
        const int error = platform::detail::listEntries(folder.get(), parts, every, [&](const ListedEntry &entry) {
            found.emplace_back(std::string(entry.name), entry.type, entry.inode);
            // The name is followed by its NUL.
            REQUIRE(entry.name.data()[entry.name.size()] == '\0');
        });
        REQUIRE(error == 0);
        return found;
    }
};
} // namespace

TEST_CASE_FIXTURE(Scratch, "a folder read in parts gives the entries of one read, in its order")
{
    if (!onExt4())
        MESSAGE("the temporary folder is not on ext4: the parts after the first find no entries");
    constexpr int count = 40000;
    fill(count);
    const Listed whole = listed(1);
    REQUIRE(whole.size() == std::size_t(count));
    for (const int parts : {2, 3, 8, 13})
        CHECK(listed(parts) == whole);
    // Each entry once, with the type and inode the system gives it.
    for (const auto &[name, type, inode] : whole) {
        struct stat status;
        REQUIRE(fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0);
        CHECK(inode == std::uint64_t(status.st_ino));
        CHECK((type == DT_UNKNOWN || type == (S_ISDIR(status.st_mode) ? DT_DIR : S_ISLNK(status.st_mode) ? DT_LNK : DT_REG)));
    }
}

TEST_CASE_FIXTURE(Scratch, "a small folder is read in one part, a large one on ext4 in several")
{
    fill(10);
    CHECK(platform::detail::listingParts(folder.get()) == 1);
    CHECK(listed(4) == listed(1));
    cpu_set_t set;
    REQUIRE(sched_getaffinity(0, sizeof set, &set) == 0);
    if (!onExt4() || CPU_COUNT(&set) < 2)
        return;
    for (int i = 0; i < 30000; ++i)
        REQUIRE(close(openat(folder.get(), ("a file of a large folder, number " + std::to_string(i)).c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)) == 0);
    CHECK(platform::detail::listingParts(folder.get()) > 1);
}

TEST_CASE_FIXTURE(Scratch, "a folder whose names can be read but that cannot be entered is read whole")
{
    fill(3000);
    const Listed whole = listed(1);
    REQUIRE(chmod(root.c_str(), 0444) == 0);
    CHECK(listed(4) == whole);
}
