// SPDX-License-Identifier: MIT
// The promises of the platform layer (files.h, shell.h), checked on real temporary folders. The
// same cases run against each platform's side: natively on Linux, and on Windows' own API.
//
// The shell cases need a browser registered for HTML documents that records what it is given
// (fake_browser.cpp): on Linux this program registers it in a private desktop of its own before
// any case runs; on Windows the harness registers it for .htm documents before the run.

#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest/doctest.h>

#include "platform/files.h"
#include "platform/shell.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#else
#include "platform/files_unix.h"
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;
using platform::EntryKind;
using platform::FileId;
using platform::Folder;
using platform::NativeString;
using platform::Status;
using Names = std::vector<NativeString>;

namespace {
// A name given in UTF-8, as the platform spells it.
NativeString native(const char *utf8)
{
    // u8path reads the bytes as UTF-8 whatever the locale is. The result is a wide string on
    // Windows and the same bytes on Linux.
    return fs::u8path(utf8).native();
}

// The path by which the checks below reach a file. On Windows that is the \\?\ form, so that
// they reach deep files without the MAX_PATH limit, whatever the layer does with the path.
fs::path reach(const fs::path &path)
{
#ifdef _WIN32
    // rfind from position 0 looks at the start alone, so a path that has the prefix does not get
    // it twice. Windows takes such a path literally, so it has to be full and spelled with
    // backslashes.
    if (path.native().rfind(L"\\\\?\\", 0) != 0)
        return fs::path(L"\\\\?\\" + path.native());
#endif
    return path;
}

// Replaces what the file held. Binary mode matters for content with line ends, which Windows would
// otherwise change on the way.
void writeFile(const fs::path &path, const std::string &content)
{
    std::ofstream file(reach(path), std::ios::binary);
    file << content;
    REQUIRE(file.good());
}

std::string readFile(const fs::path &path)
{
    std::ifstream file(reach(path), std::ios::binary);
    REQUIRE(file.good());
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Asks about the entry itself: a link to a file is no file here, so a copy that came out as a link
// would be noticed.
bool isFile(const fs::path &path)
{
    return fs::is_regular_file(fs::symlink_status(reach(path)));
}

bool isFolder(const fs::path &path)
{
    return fs::is_directory(fs::symlink_status(reach(path)));
}

// True for a link that leads nowhere as well, since the link is not followed.
bool present(const fs::path &path)
{
    return fs::exists(fs::symlink_status(reach(path)));
}

// What a folder holds, as the system lists it without the layer: names, sorted.
Names entriesOf(const fs::path &folder)
{
    Names names;
    for (const auto &entry : fs::directory_iterator(reach(folder)))
        names.push_back(entry.path().filename().native());
    std::sort(names.begin(), names.end());
    return names;
}

// Lists through the layer, where entriesOf lists without it. The order of a folder's entries is
// not fixed, so both sort before anything is compared.
Names read(const fs::path &folder, EntryKind kind)
{
    Names names;
    const Status status = platform::readFolder(folder.native(), kind, names);
    REQUIRE_MESSAGE(status.ok(), status.reason());
    std::sort(names.begin(), names.end());
    return names;
}

Names sorted(Names names)
{
    std::sort(names.begin(), names.end());
    return names;
}

Folder opened(const fs::path &path)
{
    Folder folder;
    const Status status = Folder::open(path.native(), folder);
    REQUIRE_MESSAGE(status.ok(), status.reason());
    return folder;
}

// openSubfolder makes the folder if it is not there, which is how most cases below get their
// Backup.
Folder subfolder(const Folder &parent, const NativeString &name)
{
    Folder folder;
    const Status status = parent.openSubfolder(name, folder);
    REQUIRE_MESSAGE(status.ok(), status.reason());
    return folder;
}

// A failure, with the system's code and a reason to show.
void checkFailure(const Status &status)
{
    CHECK_FALSE(status.ok());
    CHECK(status.code() != 0);
    CHECK_FALSE(status.reason().empty());
}

// The fixed seed gives the same bytes in every run and on every platform. Varied bytes let a block
// that is lost or out of place show up, which a file of zeros would hide.
std::string pattern(std::size_t size)
{
    std::string content(size, '\0');
    std::mt19937 random(7);
    for (char &byte : content)
        byte = char(random());
    return content;
}

// Makes a symbolic link, or a junction where Windows gives no symbolic link; false where this
// system can make neither.
bool makeLink(const fs::path &target, const fs::path &link, bool folder)
{
    std::error_code error;
    if (folder)
        fs::create_directory_symlink(target, reach(link), error);
    else
        fs::create_symlink(target, reach(link), error);
    // The absence of an error is not taken as proof: the new entry has to be seen as a link as
    // well.
    if (!error && fs::is_symlink(fs::symlink_status(reach(link), error)))
        return true;
#ifdef _WIN32
    if (!folder)
        return false;
    // A junction: a folder whose reparse data names the target's full path.
    struct MountPoint
    {
        // The layout that Windows expects for a mount point: eight bytes of header, four offsets
        // and lengths counted in bytes, then both paths, each with a final zero.
        DWORD tag;
        WORD dataLength, reserved;
        WORD substituteOffset, substituteLength, printOffset, printLength;
        wchar_t paths[1024];
    } mount{};
    const std::wstring full = fs::absolute(target).native();
    const std::wstring substitute = L"\\??\\" + full;
    mount.tag = IO_REPARSE_TAG_MOUNT_POINT;
    // For the target C:\t the substitute name has 8 characters, so its length is 16, the print
    // name starts at 18 behind a zero and has length 8, and the data length is 8 + 18 + 8 + 2 =
    // 36. Both names with their zeros have to fit into `paths`, whose zeros from the
    // initialisation end them.
    mount.substituteLength = WORD(substitute.size() * sizeof(wchar_t));
    mount.printOffset = WORD(mount.substituteLength + sizeof(wchar_t));
    mount.printLength = WORD(full.size() * sizeof(wchar_t));
    std::copy(substitute.begin(), substitute.end(), mount.paths);
    std::copy(full.begin(), full.end(), mount.paths + substitute.size() + 1);
    mount.dataLength = WORD(8 + mount.printOffset + mount.printLength + sizeof(wchar_t));
    if (!CreateDirectoryW(reach(link).c_str(), nullptr))
        return false;
    // Backup semantics are needed to open a folder at all, and the reparse flag opens the folder
    // itself instead of what it may lead to.
    HANDLE handle = CreateFileW(reach(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    DWORD ignored;
    // The data length leaves out the header of tag, length and reserved field, hence the 8 bytes
    // more.
    const bool made = handle != INVALID_HANDLE_VALUE
        && DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, &mount, 8 + mount.dataLength, nullptr,
                           0, &ignored, nullptr);
    // Closed before the removal below, which the open handle, sharing nothing, would hold up.
    CloseHandle(handle);
    // Without its reparse data the folder is a plain empty one, which a case would mistake for a
    // link.
    if (!made)
        RemoveDirectoryW(reach(link).c_str());
    return made;
#else
    return false;
#endif
}

// A temporary folder of its own for each case.
struct Scratch
{
    fs::path root;
    FileId copiedId;        // which file the last copy read
    NativeString strandedAs; // where the last rename left a file it moved aside

    Scratch()
    {
        // A random number in the name keeps runs that go on at the same time out of each other's
        // folder.
        std::random_device seed;
        root = fs::temp_directory_path() / ("brevitool-platform-" + std::to_string(seed()));
        fs::create_directory(reach(root));
    }
    ~Scratch()
    {
        // With an error code remove_all does not throw for a file it cannot delete, which in a
        // destructor would end the program.
        std::error_code ignored;
        fs::remove_all(reach(root), ignored);
    }

    // A full path given as the name replaces `root`, as operator/ does for absolute paths. Some
    // cases below rely on that when they pass one to file().
    fs::path at(const NativeString &name) const { return root / name; }
    void file(const NativeString &name, const std::string &content = "content")
    {
        writeFile(at(name), content);
    }
    // create_directory gives false for a folder that is there already, so this also catches a name
    // used twice.
    void folder(const NativeString &name) { REQUIRE(fs::create_directory(reach(at(name)))); }
};

const NativeString backupName = native("Backup");

// Names that must work like any other: blanks, letters beyond ASCII, and 250 characters.
const std::string awkwardNames[] = {
    "name with  blanks .txt",
    u8"Gr\u00fc\u00dfe aus K\u00f6ln \u2013 \u6771\u4eac \u00f1.txt",
    "250 " + std::string(242, 'a') + ".txt",
};
}

// A plain rename() on Linux would replace the file in silence, so the refusal alone is not enough:
// the contents are read again, and the full listing shows that no extra name was left either.
TEST_CASE_FIXTURE(Scratch, "a rename onto a taken name fails and changes nothing")
{
    file(native("old.txt"), "the file to rename");
    file(native("taken.txt"), "the file that has the name");
    folder(native("folder"));
    const Folder here = opened(root);

    // A file and a folder take the name in turn; both have to be reported as a taken name, not
    // just as some failure.
    for (const NativeString &taken : {native("taken.txt"), native("folder")}) {
        CAPTURE(fs::path(taken).u8string());
        const Status refused = here.renameFile(native("old.txt"), taken, strandedAs);
        checkFailure(refused);
        CHECK(refused.nameTaken());
    }
    // Nor is a file that is gone taken for one whose new name is taken.
    const Status missing = here.renameFile(native("missing.txt"), native("new.txt"), strandedAs);
    checkFailure(missing);
    CHECK_FALSE(missing.nameTaken());

    CHECK(readFile(at(native("old.txt"))) == "the file to rename");
    CHECK(readFile(at(native("taken.txt"))) == "the file that has the name");
    CHECK(entriesOf(at(native("folder"))).empty());
    CHECK(entriesOf(root) == sorted({native("folder"), native("old.txt"), native("taken.txt")}));
}

TEST_CASE_FIXTURE(Scratch, "a change of case alone never replaces the exact twin of the new name")
{
    file(native("Report.txt"), "the file to rename");
    file(native("report.txt"), "its twin");
    // Where case is ignored, the second write lands in the first file and a single entry is
    // listed.
    if (entriesOf(root).size() != 2) {
        MESSAGE("skipped: this file system ignores case, so no two names differ in case alone");
        return;
    }
    const Folder here = opened(root);

    const Status refused = here.renameFile(native("Report.txt"), native("report.txt"), strandedAs);
    checkFailure(refused);
    CHECK(refused.nameTaken());
    // An empty name here means that the file was not left under some other name when the rename
    // was refused.
    CHECK(strandedAs.empty());
    CHECK(readFile(at(native("Report.txt"))) == "the file to rename");
    CHECK(readFile(at(native("report.txt"))) == "its twin");
    CHECK(entriesOf(root) == sorted({native("Report.txt"), native("report.txt")}));
}

TEST_CASE_FIXTURE(Scratch, "a rename gives a file its new name and refuses a folder")
{
    file(native("old.txt"), "kept content");
    folder(native("sub"));
    const Folder here = opened(root);

    const Status renamed = here.renameFile(native("old.txt"), native("new.txt"), strandedAs);
    REQUIRE_MESSAGE(renamed.ok(), renamed.reason());
    CHECK(readFile(at(native("new.txt"))) == "kept content");

    // Folders are refused by renameFile even though the new name is free; renameEntry is the call
    // that takes them.
    checkFailure(here.renameFile(native("sub"), native("moved"), strandedAs));
    CHECK(isFolder(at(native("sub"))));
    CHECK(entriesOf(root) == sorted({native("new.txt"), native("sub")}));
}

TEST_CASE_FIXTURE(Scratch, "a rename takes a plain name only, never a path into another folder")
{
    file(native("old.txt"));
    folder(native("sub"));
    const Folder here = opened(root);
    // "sub" exists, so the system itself would accept this path as a target and move the file
    // there. The refusal has to come from the look at the name. make_preferred gives the backslash
    // on Windows.
    const NativeString separator = fs::path("sub/x").make_preferred().native();

    for (const NativeString &to : {separator, native(".."), NativeString()}) {
        CAPTURE(fs::path(to).u8string());
        checkFailure(here.renameFile(native("old.txt"), to, strandedAs));
    }
    CHECK(entriesOf(root) == sorted({native("old.txt"), native("sub")}));
    CHECK(entriesOf(at(native("sub"))).empty());
}

// renameEntry is tried with a folder, then with a file, and with an expected identity that is
// wrong in one part at a time before the right one is given.
TEST_CASE_FIXTURE(Scratch, "any entry is renamed, a folder with what it holds, never onto a taken name")
{
    file(native("file.txt"), "kept content");
    folder(native("sub"));
    file(native("sub") + fs::path::preferred_separator + native("inside.txt"), "inside");
    folder(native("taken"));
    const Folder here = opened(root);

    platform::EntryIdentity before, after;
    REQUIRE(here.identifyEntry(native("sub"), before).ok());
    CHECK(before.type == platform::EntryType::Folder);
    const Status renamed = here.renameEntry(native("sub"), native("moved"));
    REQUIRE_MESSAGE(renamed.ok(), renamed.reason());
    REQUIRE(here.identifyEntry(native("moved"), after).ok());
    // The same identity under the new name shows that the entry itself was renamed, not copied and
    // deleted.
    CHECK(after == before);
    CHECK(readFile(at(native("moved")) / native("inside.txt")) == "inside");

    // "taken" is an empty folder, which rename() on Linux would let another folder replace without
    // an error.
    const Status refused = here.renameEntry(native("moved"), native("taken"));
    checkFailure(refused);
    CHECK(refused.nameTaken());
    checkFailure(here.renameEntry(native("file.txt"), native("taken")));
    // "moved" exists by now, so this path too would be a valid target for the system.
    checkFailure(here.renameEntry(native("file.txt"), fs::path("moved/x").make_preferred().native()));

    REQUIRE(here.identifyEntry(native("file.txt"), before).ok());
    CHECK(before.type == platform::EntryType::File);
    // Only while it is still the entry that was seen: not the folder, nor another file.
    platform::EntryIdentity other = before;
    // A number one higher stands for another file of the same type.
    ++other.number;
    checkFailure(here.renameEntry(native("file.txt"), native("new.txt"), &other));
    // Set back first, so that the type is the only thing that differs this time.
    other = before;
    other.type = platform::EntryType::Folder;
    checkFailure(here.renameEntry(native("file.txt"), native("new.txt"), &other));
    REQUIRE(here.renameEntry(native("file.txt"), native("new.txt"), &before).ok());
    REQUIRE(here.identifyEntry(native("new.txt"), after).ok());
    CHECK(after == before);
    CHECK(readFile(at(native("new.txt"))) == "kept content");
    checkFailure(here.identifyEntry(native("file.txt"), after));
    CHECK(entriesOf(root) == sorted({native("moved"), native("new.txt"), native("taken")}));
    // Nothing was moved into the folder when its name was asked for.
    CHECK(entriesOf(at(native("taken"))).empty());
}

TEST_CASE_FIXTURE(Scratch, "a copy onto a taken name fails and leaves the existing file byte for byte")
{
    file(native("file.txt"), "the new content");
    folder(backupName);
    // The length is given because of the zero byte after the first 13 characters, where a plain
    // literal would end. With the bytes behind it that makes 17.
    const std::string existing("an older copy\0\xff\r\n", 17);
    writeFile(at(backupName) / native("file.txt"), existing);
    const Folder here = opened(root);
    const Folder backup = subfolder(here, backupName);

    const Status refused = here.copyFile(native("file.txt"), backup, native("file.txt"), copiedId);
    checkFailure(refused);
    CHECK(refused.nameTaken());

    CHECK(readFile(at(backupName) / native("file.txt")) == existing);
    // The name of the older copy is the only one there, so a refused copy leaves no half-made file
    // beside it.
    CHECK(entriesOf(at(backupName)) == Names{native("file.txt")});
    CHECK(readFile(at(native("file.txt"))) == "the new content");
}

TEST_CASE_FIXTURE(Scratch, "a copy is whole, keeps the modification time and reports its progress")
{
    // 3145745 bytes: the 17 beyond 3 MiB leave a last piece that fills no round block, where a
    // loop that copies in blocks is most easily wrong.
    const std::string content = pattern(3 * 1024 * 1024 + 17);
    file(native("big.bin"), content);
    // 400 days back, so that a copy stamped with the time of its making cannot pass by chance.
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    // Whole seconds, so that a file system that keeps no finer times still gives back an equal
    // value.
    const auto modified = std::chrono::time_point_cast<std::chrono::seconds>(past);
    fs::last_write_time(reach(at(native("big.bin"))), modified);
    const Folder here = opened(root);
    const Folder backup = subfolder(here, backupName);

    std::vector<std::pair<std::int64_t, std::int64_t>> reports;
    const Status copied = here.copyFile(native("big.bin"), backup, native("copy.bin"), copiedId,
                                        [&](std::int64_t done, std::int64_t total) {
                                            reports.emplace_back(done, total);
                                            // True lets the copy go on; the next case gives false.
                                            return true;
                                        });
    REQUIRE_MESSAGE(copied.ok(), copied.reason());

    CHECK(readFile(at(backupName) / native("copy.bin")) == content);
    CHECK(fs::last_write_time(reach(at(backupName) / native("copy.bin"))) == modified);
    CHECK(entriesOf(at(backupName)) == Names{native("copy.bin")});
    REQUIRE_FALSE(reports.empty());
    // Pairs compare by their first part first, so a sorted list means that the bytes done never
    // went back.
    CHECK(std::is_sorted(reports.begin(), reports.end()));
    // The last report has to give the full size as done, so that a progress display ends at its
    // end.
    CHECK(reports.back().first == std::int64_t(content.size()));
    CHECK(reports.back().second == std::int64_t(content.size()));
}

// The callback refuses at its first call. The copy has to fail then, and neither a partial file
// nor a temporary one may stay in Backup.
TEST_CASE_FIXTURE(Scratch, "a cancelled copy leaves nothing behind")
{
    const std::string content = pattern(24 * 1024 * 1024);
    file(native("big.bin"), content);
    const Folder here = opened(root);
    const Folder backup = subfolder(here, backupName);

    int reports = 0;
    const Status copied = here.copyFile(native("big.bin"), backup, native("big.bin"), copiedId,
                                        [&](std::int64_t, std::int64_t) {
                                            ++reports;
                                            return false;
                                        });

    checkFailure(copied);
    // Exactly one call: the copy reported before it was through, and did not ask again after the
    // refusal.
    CHECK(reports == 1);
    CHECK(entriesOf(at(backupName)).empty());
    CHECK(readFile(at(native("big.bin"))) == content);
}

// A folder, a missing name and, on Linux, a pipe are no files to copy. Each has to fail as
// something other than a taken name, and checkFile has to refuse the same ones.
TEST_CASE_FIXTURE(Scratch, "a copy that cannot be made leaves no file under its name")
{
    folder(native("sub"));
    Names refused = {native("sub"), native("missing.txt")};
#ifndef _WIN32
    // Opening a pipe to read waits until somebody writes to it. Nobody does here, so a layer that
    // opened it in the plain way would hang.
    REQUIRE(mkfifo(at(native("fifo")).c_str(), 0600) == 0);
    refused.push_back(native("fifo"));
#endif
    const Folder here = opened(root);
    const Folder backup = subfolder(here, backupName);

    for (const NativeString &name : refused) {
        CAPTURE(fs::path(name).u8string());
        // This status hides the list of the same name outside the loop for the rest of the body.
        const Status refused = here.copyFile(name, backup, native("copy"), copiedId);
        checkFailure(refused);
        CHECK_FALSE(refused.nameTaken());
        checkFailure(here.checkFile(name));
    }
    CHECK(entriesOf(at(backupName)).empty());
}

TEST_CASE_FIXTURE(Scratch, "a folder read gives each name once, hidden ones too, files and folders apart")
{
    const Names files = {native("plain.txt"), native(".hidden"), native("no extension")};
    const Names folders = {native("sub"), native(".hidden folder")};
    for (const NativeString &name : files)
        file(name);
    for (const NativeString &name : folders)
        folder(name);
#ifdef _WIN32
    // A leading dot hides nothing on Windows, so the attributes are set there to make these two
    // really hidden.
    for (const NativeString &name : {native(".hidden"), native(".hidden folder")})
        REQUIRE(SetFileAttributesW(reach(at(name)).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
#endif

    CHECK(read(root, EntryKind::Files) == sorted(files));
    CHECK(read(root, EntryKind::Folders) == sorted(folders));
    // The same through an open folder, twice over.
    const Folder here = opened(root);
    // The second pass finds the same names only if a read starts again from the beginning, rather
    // than where the open folder was left by the first.
    for (int pass = 0; pass < 2; ++pass) {
        Names found;
        const Status status = here.read(EntryKind::Files, [&found](platform::NativeStringView name) {
            // Makes a string of its own from the view, which is needed only during the call.
            found.emplace_back(name);
        });
        REQUIRE_MESSAGE(status.ok(), status.reason());
        CHECK(sorted(found) == sorted(files));
    }
}

TEST_CASE("the current folder is given as a full path")
{
    NativeString path;
    const Status status = platform::currentFolder(path);
    REQUIRE_MESSAGE(status.ok(), status.reason());
    CHECK(fs::path(path).is_absolute());
    // Asks whether both are the same folder, so two spellings of one path pass.
    CHECK(fs::equivalent(reach(path), reach(fs::current_path())));
}

namespace {
// The volume that lexically holds `path`, the longest such root, or none; asks no volume anything.
const platform::MountedVolume *holderOf(const std::vector<platform::MountedVolume> &volumes,
                                        const fs::path &path)
{
    const platform::MountedVolume *holder = nullptr;
    for (const platform::MountedVolume &volume : volumes) {
        // For /mnt/a/f the roots /, /mnt/a and /mnt/b give mnt/a/f, f and ../a/f. The first two
        // hold the path, and /mnt/a wins as the longer root. An empty result means that no
        // relative path exists, as between two drives.
        const fs::path within = path.lexically_relative(volume.root);
        const bool holds = !within.empty() && *within.begin() != "..";
        if (holds && (!holder || volume.root.size() > holder->root.size()))
            holder = &volume;
    }
    // Points into the caller's list, so it is good only as long as that list lives unchanged.
    return holder;
}
}

// Read from the system's table alone: the machine's other volumes (a stalled network share, a
// FUSE driver that hangs) are never touched, and a root that is no mount point (a chroot) is
// simply not among them; the drive list offers "/" then all the same.
TEST_CASE_FIXTURE(Scratch, "the mounted volumes are listed by full, plain paths")
{
    const std::vector<platform::MountedVolume> volumes = platform::mountedVolumes();
    for (const platform::MountedVolume &volume : volumes) {
        CAPTURE(fs::path(volume.root).u8string());
        const fs::path root(volume.root);
        CHECK(root.is_absolute());
        // Normalising changes nothing, so the root has no "." or ".." parts.
        CHECK(root.lexically_normal() == root);
        CHECK(!volume.fileSystemType.empty());
    }
#ifdef _WIN32
    // Every drive is a volume, so the scratch folder's drive is listed.
    CHECK(holderOf(volumes, root) != nullptr);
#else
    // A volume the test mounts itself, on a folder whose name the table has to escape, is
    // listed by its exact name and holds what is made in it; only root mounts one.
    const NativeString odd = native("mounted on a \\ folder\t");
    // Linux's mount table writes a blank as \040, a backslash as \134 and a tab as \011. All three
    // are in this name, so it matches only if each was turned back.
    folder(odd);
    // The user is asked first, so nobody but root gets as far as the mount. The single quotes
    // carry the blanks and the backslash through the shell unchanged.
    if (geteuid() != 0 || std::system(("mount -t tmpfs -o size=1m brevitool '" + at(odd).string() + "'").c_str()) != 0) {
        MESSAGE("skipped: no tmpfs can be mounted here (not root)");
        return;
    }
    const std::vector<platform::MountedVolume> after = platform::mountedVolumes();
    // Unmounted right after the list was read and before the checks: a REQUIRE that fails ends the
    // case, and the fixture could not remove a folder that is still a mount point.
    CHECK(std::system(("umount '" + at(odd).string() + "'").c_str()) == 0);
    // The file need not exist, since holderOf compares paths alone.
    const platform::MountedVolume *holder = holderOf(after, at(odd) / "a file made on it");
    REQUIRE(holder != nullptr);
    CHECK(holder->root == at(odd).string());
    CHECK(holder->fileSystemType == "tmpfs");
#endif
}

TEST_CASE_FIXTURE(Scratch, "a folder that cannot be read is a failure")
{
    file(native("file.txt"));
    for (const NativeString &name : {native("missing"), native("file.txt")}) {
        // Filled beforehand to see that a failed read leaves the caller's list alone, neither
        // emptied nor half filled.
        Names names = {native("left as it was")};
        checkFailure(platform::readFolder(at(name).native(), EntryKind::Files, names));
        CHECK(names == Names{native("left as it was")});
        Folder folder;
        checkFailure(Folder::open(at(name).native(), folder));
        // A folder that was never opened is refused, not a crash.
        checkFailure(folder.checkFile(native("file.txt")));
        checkFailure(folder.renameFile(native("file.txt"), native("other.txt"), strandedAs));
    }
    CHECK(entriesOf(root) == Names{native("file.txt")});
}

TEST_CASE_FIXTURE(Scratch, "names with blanks, letters beyond ASCII and 250 characters work")
{
    const Folder here = opened(root);
    const Folder backup = subfolder(here, backupName);
    for (const std::string &utf8 : awkwardNames) {
        const NativeString name = native(utf8.c_str());
        // The cut keeps the new name within the limit: 240 characters of the long name and 8 more
        // make 248. It falls among plain letters there, so no UTF-8 sequence is split; the shorter
        // names are kept whole.
        const NativeString renamed = native((utf8.substr(0, 240) + " renamed").c_str());
        CAPTURE(utf8);
        file(name, utf8);

        const Names listed = read(root, EntryKind::Files);
        // Counted, since the listing also holds the renamed files of earlier rounds.
        CHECK(std::count(listed.begin(), listed.end(), name) == 1);
        CHECK(here.checkFile(name).ok());
        // At 250 characters the name is close to the 255 bytes that Linux file systems commonly
        // allow, so a copy that worked under a longer form of it would fail here.
        const Status copied = here.copyFile(name, backup, name, copiedId);
        CHECK_MESSAGE(copied.ok(), copied.reason());
        CHECK(readFile(at(backupName) / name) == utf8);
        const Status moved = here.renameFile(name, renamed, strandedAs);
        CHECK_MESSAGE(moved.ok(), moved.reason());
        CHECK(readFile(at(renamed)) == utf8);
        CHECK_FALSE(present(at(name)));
    }
}

TEST_CASE_FIXTURE(Scratch, "folders deeper than the old path limit work")
{
    // Three levels of 120 characters each: the path is far past 260 characters.
    Folder deep = opened(root);
    fs::path path = root;
    for (char level : {'x', 'y', 'z'}) {
        const NativeString name = native(std::string(120, level).c_str());
        // Each level is made from the folder above by its short name; the full path is not handed
        // to the layer until it is opened again below.
        deep = subfolder(deep, name);
        path /= name;
    }
    // Three names of 120 characters make 360 before the separators and the scratch folder are
    // counted.
    REQUIRE(path.native().size() > 360);
    CHECK(isFolder(path));
    file((path / native("deep file.txt")).native(), "deep");

    // The second way in, by the full path at once. `deep` stays open beside it, and the rename at
    // the end goes through that one.
    const Folder again = opened(path);
    CHECK(read(path, EntryKind::Files) == Names{native("deep file.txt")});
    const Folder backup = subfolder(again, backupName);
    const Status copied = again.copyFile(native("deep file.txt"), backup, native("deep file.txt"), copiedId);
    CHECK_MESSAGE(copied.ok(), copied.reason());
    CHECK(readFile(path / backupName / native("deep file.txt")) == "deep");
    const Status renamed = deep.renameFile(native("deep file.txt"), native("shorter.txt"), strandedAs);
    CHECK_MESSAGE(renamed.ok(), renamed.reason());
    CHECK(read(path, EntryKind::Files) == Names{native("shorter.txt")});
}

TEST_CASE_FIXTURE(Scratch, "Backup is made when missing, opened when there, refused when not a real folder")
{
    const Folder here = opened(root);
    // The folder returned is dropped at once; only its making matters here.
    subfolder(here, backupName);
    CHECK(isFolder(at(backupName)));
    // Written between the two openings, so that the second one would give itself away if it
    // emptied the folder or made it anew.
    file((fs::path(backupName) / native("kept.txt")).native(), "kept");
    const Folder backup = subfolder(here, backupName);
    CHECK(entriesOf(at(backupName)) == Names{native("kept.txt")});

    file(native("Plain file"), "not a folder");
    Folder refused;
    checkFailure(here.openSubfolder(native("Plain file"), refused));
    CHECK(readFile(at(native("Plain file"))) == "not a folder");
}

TEST_CASE_FIXTURE(Scratch, "a Backup that is a link or junction to another folder is refused")
{
    folder(native("elsewhere"));
    file(native("file.txt"));
    if (!makeLink(at(native("elsewhere")), at(backupName), true)) {
        MESSAGE("skipped: this system makes neither symbolic links nor junctions here");
        return;
    }
    const Folder here = opened(root);

    Folder backup;
    // Were the link followed, backups would be written into a folder that the user did not choose.
    checkFailure(here.openSubfolder(backupName, backup));
    CHECK(entriesOf(at(native("elsewhere"))).empty());
}

TEST_CASE_FIXTURE(Scratch, "links: read as what they lead to, copied as what they name, renamed themselves")
{
    file(native("target.txt"), "the target");
    folder(native("folder"));
    // The last link names a file that does not exist. The first link that cannot be made ends the
    // row, and the case is skipped.
    if (!makeLink(at(native("target.txt")), at(native("file link")), false)
        || !makeLink(at(native("folder")), at(native("folder link")), true)
        || !makeLink(at(native("gone")), at(native("dangling")), false)) {
        MESSAGE("skipped: this system makes no symbolic links here");
        return;
    }
    const Folder here = opened(root);
    const Folder backup = subfolder(here, backupName);

    // The dangling link is in neither list, since it leads to no file and no folder.
    CHECK(read(root, EntryKind::Files) == sorted({native("target.txt"), native("file link")}));
    CHECK(read(root, EntryKind::Folders)
          == sorted({native("folder"), native("folder link"), backupName}));
    CHECK(here.checkFile(native("file link")).ok());
    checkFailure(here.checkFile(native("dangling")));
    checkFailure(here.checkFile(native("folder link")));

    const Status copied = here.copyFile(native("file link"), backup, native("copy.txt"), copiedId);
    REQUIRE_MESSAGE(copied.ok(), copied.reason());
    // isFile does not follow links, so this tells a real copy from a second link.
    CHECK(isFile(at(backupName) / native("copy.txt")));
    CHECK(readFile(at(backupName) / native("copy.txt")) == "the target");
    // The file read is what the link names, and the link, renamed, still names it.
    FileId target, link;
    REQUIRE(here.identify(native("target.txt"), target).ok());
    REQUIRE(here.identify(native("file link"), link).ok());
    // The copy reports which file it read, and that is the target, not the link it was asked for
    // by name.
    CHECK(copiedId == target);
    CHECK(link == target);
    checkFailure(here.identify(native("dangling"), link));

    const Status renamed = here.renameFile(native("file link"), native("renamed link"), strandedAs);
    REQUIRE_MESSAGE(renamed.ok(), renamed.reason());
    REQUIRE(here.identify(native("renamed link"), link).ok());
    CHECK(link == target);
    // The new name is still a link; a rename that followed it would have moved the target instead.
    CHECK(fs::is_symlink(fs::symlink_status(reach(at(native("renamed link"))))));
    CHECK(readFile(at(native("target.txt"))) == "the target");
}

TEST_CASE_FIXTURE(Scratch, "an open folder stays the folder that was opened")
{
    folder(native("listed"));
    file((fs::path(native("listed")) / native("old.txt")).native());
    const Folder listed = opened(at(native("listed")));
    // Opened before the folder is moved, so both folders have to stay usable without their old
    // paths.
    const Folder backup = subfolder(listed, backupName);

    // Either the system keeps an open folder from being renamed, or the folder opened goes on
    // being the one worked in, wherever it now is; a folder put in its place is never touched.
    std::error_code error;
    // A refusal by the system is no failure of the case; it only decides below under which name
    // the folder is looked for.
    fs::rename(reach(at(native("listed"))), reach(at(native("moved"))), error);
    const fs::path original = at(native(error ? "listed" : "moved"));
    // An empty folder takes the old name. A layer that kept the path instead of the open folder
    // would work in this one, and the last check would find its files.
    if (!error)
        folder(native("listed"));

    const Status copied = listed.copyFile(native("old.txt"), backup, native("old.txt"), copiedId);
    CHECK_MESSAGE(copied.ok(), copied.reason());
    const Status renamed = listed.renameFile(native("old.txt"), native("new.txt"), strandedAs);
    CHECK_MESSAGE(renamed.ok(), renamed.reason());
    CHECK(entriesOf(original) == sorted({backupName, native("new.txt")}));
    CHECK(entriesOf(original / backupName) == Names{native("old.txt")});
    if (!error)
        CHECK(entriesOf(at(native("listed"))).empty());
}

TEST_CASE_FIXTURE(Scratch, "the shell finds the program registered for HTML documents")
{
    // Only its type counts: the handler is looked up for this document, and then opens a different
    // page.
    file(native("placeholder.htm"), "<HTML> <\\HTML>\r\n");
    // The blank in the folder's name would split the page's address into two arguments if it were
    // handed on carelessly.
    folder(native("My Pages"));
    const NativeString page = (at(native("My Pages")) / native("brevitool.htm")).native();
    file(page, "<p>help</p>");
    const fs::path record = at(native("addresses"));
    const NativeString address = platform::PageAddress(page);
#ifdef _WIN32
    SetEnvironmentVariableW(L"BREVITOOL_ADDRESSES", record.c_str());
#else
    // Set before the browser is started, which gets its environment from this process and learns
    // from it where to write.
    setenv("BREVITOOL_ADDRESSES", record.c_str(), 1);
#endif

    const platform::DocumentHandler browser(at(native("placeholder.htm")).native());
    REQUIRE(browser.found());
    REQUIRE(browser.open(address, 0));

    // The browser runs on its own; it has its line written once the line ends.
    std::string received;
    // Waits at most 400 times 50 ms, 20 seconds in all, and ends as soon as a whole line is there.
    // Half a line is read again in the next round.
    for (int wait = 0; wait < 400 && received.find('\n') == std::string::npos; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (present(record))
            received = readFile(record);
    }
    // One argument, unchanged: the address, or the page's path where the desktop hands a local
    // page over by its path.
    const std::string sent = fs::path(address).u8string();
    // The second pair of parentheses is needed, since doctest cannot take apart an expression with
    // || in it.
    CHECK((received == sent + "\n" || received == fs::path(page).u8string() + "\n"));
    CHECK(fs::path(address).u8string().find("brevitool.htm") != std::string::npos);
}

TEST_CASE_FIXTURE(Scratch, "the shell reports a document type that no program opens")
{
    // The length is given because one of the bytes is zero, at which a plain literal would end.
    file(native("placeholder.brevitool-none"), std::string("\x01\x02\x03\x00\xfe", 5));
    const platform::DocumentHandler handler(at(native("placeholder.brevitool-none")).native());
    CHECK_FALSE(handler.found());
}

#ifndef _WIN32
// Root passes the permission checks that would stop the link's owner. The layer therefore has to
// judge a link by its owner's rights, or a user could have root read a file for them through a
// link.
TEST_CASE_FIXTURE(Scratch, "run by root, a user's link counts as what the user can see through it")
{
    if (geteuid() != 0) {
        MESSAGE("skipped: only root follows another user's link");
        return;
    }
    // The link's owner may read the target, but not find it: it lies behind a folder that
    // only root can enter.
    folder(native("private"));
    file(native("private/secret"), "root's alone");
    fs::permissions(at(native("private")), fs::perms::owner_all);
    REQUIRE(symlink(at(native("private/secret")).c_str(), at(native("link")).c_str()) == 0);
    // lchown changes the owner of the link itself, not of the file it names.
    REQUIRE(lchown(at(native("link")).c_str(), 4141, 4242) == 0);
    const Folder here = opened(root);

    CHECK(read(root, EntryKind::Files).empty());
    const Status checked = here.checkFile(native("link"));
    checkFailure(checked);
    // Refused for lack of permission, which tells it from a link whose target does not exist.
    CHECK(checked.code() == EACCES);
    FileId id;
    checkFailure(here.identify(native("link"), id));
    // Root's own link is followed with root's rights.
    REQUIRE(lchown(at(native("link")).c_str(), 0, 0) == 0);
    CHECK(read(root, EntryKind::Files) == Names{native("link")});
    CHECK(here.checkFile(native("link")).ok());
}

TEST_CASE("temporary names made on many threads at once are all different")
{
    // 160000 names in all, made by 8 threads side by side, to give two equal ones a chance to turn
    // up.
    constexpr int threads = 8, each = 20000;
    std::vector<Names> made(threads);
    std::vector<std::thread> makers;
    // Each thread fills a list of its own, so the test needs no lock. The outer list has its full
    // size beforehand, and the references to its parts stay valid.
    for (Names &names : made) {
        makers.emplace_back([&names] {
            for (int i = 0; i < each; ++i)
                names.push_back(platform::detail::temporaryName());
        });
    }
    // All threads have to be done before their lists are read.
    for (std::thread &maker : makers)
        maker.join();
    Names all;
    for (const Names &names : made)
        all.insert(all.end(), names.begin(), names.end());
    // std::unique drops equal neighbours only, hence the sort. What it drops is the count of
    // twins: a, a, b leaves two of three, so one twin.
    std::sort(all.begin(), all.end());
    const auto twins = all.size() - size_t(std::unique(all.begin(), all.end()) - all.begin());
    MESSAGE(twins << " of " << threads * each << " names were made twice");
    CHECK(twins == 0);
}

namespace {
// A private desktop with the fake browser as its only program, the one for HTML, and a state
// folder of its own for what the copies keep there. GIO reads the associations once a process,
// so it is set up before any case runs.
class PrivateDesktop
{
public:
    PrivateDesktop()
    {
        std::random_device seed;
        home = fs::temp_directory_path() / ("brevitool-desktop-" + std::to_string(seed()));
        for (const char *folder : {"data/applications", "config", "dirs", "runtime"})
            fs::create_directories(home / folder);
        // The system's MIME types, so that .htm reads as HTML, but none of its programs.
        fs::create_directory_symlink("/usr/share/mime", home / "dirs/mime");
        // The runtime folder has to belong to its user alone, as the XDG rules ask.
        fs::permissions(home / "runtime", fs::perms::owner_all);
        // The unnamed stream is closed at the end of the statement, so the entry is complete on
        // disk before anything can look for it.
        std::ofstream(home / "data/applications/fake-browser.desktop")
            << "[Desktop Entry]\nType=Application\nName=Fake Browser\nExec=" BREVITOOL_FAKE_BROWSER
               " %u\nMimeType=text/html;\n";
        std::ofstream(home / "config/mimeapps.list")
            << "[Default Applications]\ntext/html=fake-browser.desktop\n";
        // These replace the user's and the system's folders alike, so a program installed on the
        // machine is not found in place of the fake browser, and the user's own settings are not
        // touched.
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        setenv("XDG_DATA_DIRS", (home / "dirs").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (home / "dirs").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
        setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
        // With a desktop named here, an association list made for that desktop would be looked for
        // before the general one.
        unsetenv("XDG_CURRENT_DESKTOP");
    }
    ~PrivateDesktop()
    {
        // An error while cleaning up is passed over, since a destructor must not throw.
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }

private:
    fs::path home;
};
}
#endif

int main(int argc, char **argv)
{
#ifndef _WIN32
    // Made before the context and so destroyed after it: the folders and variables are there for
    // the whole run. The variables are set while no other thread runs.
    const PrivateDesktop desktop;
#endif
    doctest::Context context(argc, argv);
    // The result is nonzero if a case failed, which tells the caller of the program.
    return context.run();
}
