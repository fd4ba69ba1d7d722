// The Windows side of the file system operations.
//
// Win32 opens and renames files only by path, so a path could name another folder by the time
// it is used (a folder renamed, a junction put in its place). Every operation here therefore
// works relative to a folder's handle, through the native calls that Win32 itself is built on:
// NtCreateFile opens or creates an entry by its name inside the folder the handle holds, and
// NtSetInformationFile renames an open file to a name inside such a folder. Only the folder
// handed to Folder::open and readFolder is found by its path, once.
//
// The folder handles are held without FILE_SHARE_DELETE as well, so that nobody renames or
// removes the listed folder or its Backup while a Save works in them: the files stay where the
// user sees them.

#include "files.h"

#include <windows.h>
#include <winioctl.h>
#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <cwctype>
#include <utility>

// Codes the system has long had, but older SDK headers lack.
#ifndef ERROR_DIRECTORY_NOT_SUPPORTED
#define ERROR_DIRECTORY_NOT_SUPPORTED 336L
#endif
#ifndef ERROR_STOPPED_ON_SYMLINK
#define ERROR_STOPPED_ON_SYMLINK 681L
#endif

namespace platform {

namespace {
// A handle that closes itself.
class OwnedHandle
{
public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE value) : value(value) {}
    ~OwnedHandle() { reset(); }
    OwnedHandle(OwnedHandle &&other) noexcept : value(std::exchange(other.value, INVALID_HANDLE_VALUE)) {}
    OwnedHandle &operator=(OwnedHandle &&other) noexcept
    {
        std::swap(value, other.value);
        return *this;
    }

    HANDLE get() const { return value; }
    bool valid() const { return value != INVALID_HANDLE_VALUE; }
    void reset()
    {
        if (valid())
            CloseHandle(std::exchange(value, INVALID_HANDLE_VALUE));
    }

private:
    HANDLE value = INVALID_HANDLE_VALUE;
};

Status lastError()
{
    return Status::failure(int(GetLastError()));
}

Status ntFailure(NTSTATUS status)
{
    return Status::failure(int(RtlNtStatusToDosError(status)));
}

constexpr ULONG shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ULONG shareAllButDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The path as the system takes it without the MAX_PATH limit: absolute, with the \\?\ prefix
// (\\?\UNC\ for a network share). The empty path is the current folder.
Status longPath(const NativeString &path, NativeString &result)
{
    if (path.rfind(L"\\\\?\\", 0) == 0) {
        result = path;
        return {};
    }
    const wchar_t *relative = path.empty() ? L"." : path.c_str();
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(relative, DWORD(full.size()), full.data(), nullptr);
        if (length == 0)
            return lastError();
        if (length < full.size()) {
            full.resize(length);
            break;
        }
        full.resize(length);
    }
    if (full.rfind(L"\\\\", 0) == 0)
        result = L"\\\\?\\UNC\\" + full.substr(2);
    else
        result = L"\\\\?\\" + full;
    return {};
}

// Only a plain name of an entry: no path that leads into another folder, no alternate data
// stream ("name:stream"), and not the folder itself or its parent.
Status checkName(const NativeString &name)
{
    if (name.empty() || name == L"." || name == L".."
        || name.find_first_of(std::wstring(L"\\/:\0", 4)) != std::wstring::npos)
        return Status::failure(ERROR_INVALID_NAME);
    return {};
}

UNICODE_STRING counted(const NativeString &text)
{
    UNICODE_STRING result;
    result.Buffer = const_cast<wchar_t *>(text.data());
    result.Length = result.MaximumLength = USHORT(text.size() * sizeof(wchar_t));
    return result;
}

// Opens or creates an entry of a folder by its name, relative to the folder's handle. The
// name's case counts wherever the system lets it, so the entry listed is the entry opened.
Status openEntry(HANDLE folder, const NativeString &name, ACCESS_MASK access, ULONG share,
                 ULONG disposition, ULONG options, OwnedHandle &opened)
{
    if (const Status valid = checkName(name); !valid)
        return valid;
    UNICODE_STRING objectName = counted(name);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &objectName, 0, folder, nullptr);
    IO_STATUS_BLOCK io;
    HANDLE handle = INVALID_HANDLE_VALUE;
    const NTSTATUS status = NtCreateFile(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr,
                                         FILE_ATTRIBUTE_NORMAL, share, disposition,
                                         options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (!NT_SUCCESS(status))
        return ntFailure(status);
    opened = OwnedHandle(handle);
    return {};
}

// Opens an entry, following a link, only to learn what it is; a device or a pipe that a link
// names is never opened for reading or writing this way.
Status openToInspect(HANDLE folder, const NativeString &name, OwnedHandle &opened)
{
    return openEntry(folder, name, FILE_READ_ATTRIBUTES, shareAll, FILE_OPEN, 0, opened);
}

bool isFolder(HANDLE handle)
{
    FILE_BASIC_INFO basic;
    return GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)
        && (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Whether an open handle is a file of a disk with its data in it: no folder, device or pipe.
Status checkRegular(HANDLE handle)
{
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        return lastError();
    if (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return Status::failure(ERROR_DIRECTORY_NOT_SUPPORTED);
    if (GetFileType(handle) != FILE_TYPE_DISK)
        return Status::failure(ERROR_CANT_ACCESS_FILE);
    return {};
}

Status openFolder(const NativeString &path, OwnedHandle &opened)
{
    NativeString full;
    if (const Status made = longPath(path, full); !made)
        return made;
    // The folder chosen by the user may itself be reached through a link or junction.
    OwnedHandle handle(CreateFileW(full.c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                   shareAllButDelete, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.valid())
        return lastError();
    if (!isFolder(handle.get()))
        return Status::failure(ERROR_DIRECTORY);
    opened = std::move(handle);
    return {};
}

// Which kind a link or other reparse point of a folder leads to, if any.
bool leadsTo(HANDLE folder, const NativeString &name, EntryKind kind)
{
    OwnedHandle target;
    if (!openToInspect(folder, name, target))
        return false;
    if (kind == EntryKind::Folders)
        return isFolder(target.get());
    return bool(checkRegular(target.get()));
}

// Renames an open file to a name in the folder held by a handle, never replacing anything.
Status renameOpenFile(HANDLE file, HANDLE folder, const NativeString &to)
{
    if (const Status valid = checkName(to); !valid)
        return valid;
    const ULONG nameBytes = ULONG(to.size() * sizeof(wchar_t));
    const ULONG size = ULONG(offsetof(FILE_RENAME_INFORMATION, FileName)) + nameBytes;
    std::vector<std::uint64_t> buffer(size / sizeof(std::uint64_t) + 1);
    auto *rename = reinterpret_cast<FILE_RENAME_INFORMATION *>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = folder;
    rename->FileNameLength = nameBytes;
    std::copy(to.begin(), to.end(), rename->FileName);
    IO_STATUS_BLOCK io;
    const NTSTATUS status = NtSetInformationFile(file, &io, rename, size, FileRenameInformation);
    return NT_SUCCESS(status) ? Status() : ntFailure(status);
}

// Marks an open file to go when its last handle closes, or takes the mark back.
bool setDeleteOnClose(HANDLE file, bool deleted)
{
    FILE_DISPOSITION_INFO disposition{deleted};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

// The temporary file that a copy is written to in the target folder. It is marked to be
// deleted when closed, so that nothing of a copy that fails, is cancelled or whose program is
// ended stays behind.
Status createTemporary(HANDLE folder, OwnedHandle &created)
{
    for (int attempt = 0;; ++attempt) {
        const NativeString name = L".brevitool-" + std::to_wstring(GetCurrentProcessId()) + L"-"
            + std::to_wstring(attempt) + L".tmp";
        const Status made = openEntry(folder, name, GENERIC_WRITE | DELETE, 0, FILE_CREATE,
                                      FILE_NON_DIRECTORY_FILE | FILE_SEQUENTIAL_ONLY, created);
        if (made.code() == ERROR_FILE_EXISTS && attempt < 100)
            continue;
        if (!made)
            return made;
        if (!setDeleteOnClose(created.get(), true))
            return lastError();
        return {};
    }
}

bool allZero(const char *data, DWORD size)
{
    return std::all_of(data, data + size, [](char byte) { return byte == 0; });
}

// Copies the data of one open file into another, reporting progress. Runs of zeros of a
// sparse source are left out of a target that can be sparse too, so its holes stay holes.
Status copyData(HANDLE source, HANDLE target, std::int64_t total, bool sparse,
                const CopyProgress &progress)
{
    DWORD ignored;
    sparse = sparse && DeviceIoControl(target, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0,
                                       &ignored, nullptr);
    constexpr DWORD step = 1 << 20;
    std::vector<char> buffer(step);
    std::int64_t done = 0;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(source, buffer.data(), step, &read, nullptr))
            return lastError();
        if (read == 0)
            break;
        if (sparse && allZero(buffer.data(), read)) {
            LARGE_INTEGER distance;
            distance.QuadPart = read;
            if (!SetFilePointerEx(target, distance, nullptr, FILE_CURRENT))
                return lastError();
        } else {
            DWORD written = 0;
            if (!WriteFile(target, buffer.data(), read, &written, nullptr))
                return lastError();
        }
        done += read;
        if (progress && !progress(done, std::max(total, done)))
            return Status::failure(ERROR_CANCELLED);
    }
    // The end of a file that ends in a hole.
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = done;
    if (sparse && !SetFileInformationByHandle(target, FileEndOfFileInfo, &end, sizeof end))
        return lastError();
    return {};
}

// Whether the volume of a folder has room for so many bytes more.
Status checkRoom(HANDLE folder, std::int64_t bytes)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(folder, path.data(), DWORD(path.size()),
                                                       VOLUME_NAME_DOS);
        if (length == 0)
            return {}; // a volume that cannot say: the copy finds out
        const bool fits = length < path.size();
        path.resize(length);
        if (fits)
            break;
    }
    ULARGE_INTEGER available;
    if (GetDiskFreeSpaceExW((path + L"\\").c_str(), &available, nullptr, nullptr)
        && available.QuadPart < std::uint64_t(bytes))
        return Status::failure(ERROR_DISK_FULL);
    return {};
}
}

bool Status::nameTaken() const
{
    return errorCode == ERROR_FILE_EXISTS || errorCode == ERROR_ALREADY_EXISTS;
}

std::string Status::reason() const
{
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, DWORD(errorCode), 0,
                                        reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring message = length ? std::wstring(text, length) : std::wstring();
    LocalFree(text);
    // Without its line break and full stop, as it reads inside a sentence.
    while (!message.empty() && (iswspace(message.back()) || message.back() == L'.'))
        message.pop_back();
    if (message.empty())
        return "system error " + std::to_string(errorCode);
    const int size = WideCharToMultiByte(CP_UTF8, 0, message.data(), int(message.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string result(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, message.data(), int(message.size()), result.data(), size,
                        nullptr, nullptr);
    return result;
}

struct Folder::Handle
{
    OwnedHandle folder;
};

Folder::Folder() = default;
Folder::~Folder() = default;
Folder::Folder(Folder &&) noexcept = default;
Folder &Folder::operator=(Folder &&) noexcept = default;

Status readFolder(const NativeString &folder, EntryKind kind, std::vector<NativeString> &names)
{
    Folder opened;
    if (const Status status = Folder::open(folder, opened); !status)
        return status;
    names.clear();
    return opened.read(kind, [&names](NativeStringView name) { names.emplace_back(name); });
}

Status currentFolder(NativeString &path)
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetCurrentDirectoryW(DWORD(buffer.size()), buffer.data());
        if (length == 0)
            return lastError();
        const bool fits = length < buffer.size();
        buffer.resize(length);
        if (fits)
            break;
    }
    path = std::move(buffer);
    return {};
}

Status Folder::open(const NativeString &path, Folder &opened)
{
    OwnedHandle folder;
    if (const Status status = openFolder(path, folder); !status)
        return status;
    opened.handle.reset(new Handle{std::move(folder)});
    return {};
}

Status Folder::openSubfolder(const NativeString &name, Folder &opened) const
{
    if (!handle)
        return Status::failure(ERROR_INVALID_HANDLE);
    OwnedHandle folder;
    // The entry itself, never what a link or junction of that name leads to.
    const Status status = openEntry(handle->folder.get(), name, FILE_LIST_DIRECTORY,
                                    shareAllButDelete, FILE_OPEN_IF,
                                    FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, folder);
    if (!status)
        return status;
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (!GetFileInformationByHandleEx(folder.get(), FileAttributeTagInfo, &tag, sizeof tag))
        return lastError();
    if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return Status::failure(ERROR_STOPPED_ON_SYMLINK);
    opened.handle.reset(new Handle{std::move(folder)});
    return {};
}

Status Folder::read(EntryKind kind, const std::function<void(NativeStringView name)> &found) const
{
    if (!handle)
        return Status::failure(ERROR_INVALID_HANDLE);
    const HANDLE folder = handle->folder.get();
    std::vector<std::uint64_t> buffer(64 * 1024 / sizeof(std::uint64_t));
    FILE_INFO_BY_HANDLE_CLASS request = FileFullDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(folder, request, buffer.data(),
                                        DWORD(buffer.size() * sizeof(std::uint64_t)))) {
        request = FileFullDirectoryInfo;
        auto *entry = reinterpret_cast<const FILE_FULL_DIR_INFO *>(buffer.data());
        for (;;) {
            const NativeStringView name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            const bool folderEntry = entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY;
            // A link or other reparse point counts as what it leads to; one that leads to no
            // file or folder (a dangling link, a socket) is left out.
            const bool wanted = name != L"." && name != L".."
                && ((entry->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                        ? leadsTo(folder, NativeString(name), kind)
                        : folderEntry == (kind == EntryKind::Folders));
            if (wanted)
                found(name);
            if (entry->NextEntryOffset == 0)
                break;
            entry = reinterpret_cast<const FILE_FULL_DIR_INFO *>(
                reinterpret_cast<const char *>(entry) + entry->NextEntryOffset);
        }
    }
    // The root of a FAT drive has no "." and "..": when empty, it has nothing to give at all.
    const DWORD ended = GetLastError();
    const bool empty = ended == ERROR_FILE_NOT_FOUND && request == FileFullDirectoryRestartInfo;
    return ended == ERROR_NO_MORE_FILES || empty ? Status() : Status::failure(int(ended));
}

Status Folder::checkFile(const NativeString &name) const
{
    if (!handle)
        return Status::failure(ERROR_INVALID_HANDLE);
    OwnedHandle file;
    if (const Status opened = openToInspect(handle->folder.get(), name, file); !opened)
        return opened;
    return checkRegular(file.get());
}

Status Folder::copyFile(const NativeString &name, const Folder &into, const NativeString &copyName,
                        const CopyProgress &progress) const
{
    if (!handle || !into.handle)
        return Status::failure(ERROR_INVALID_HANDLE);
    if (const Status valid = checkName(copyName); !valid)
        return valid;
    // What the entry is, learnt before anything is read; then the same file opened again, by
    // its handle, to read it.
    OwnedHandle inspected;
    if (const Status opened = openToInspect(handle->folder.get(), name, inspected); !opened)
        return opened;
    if (const Status regular = checkRegular(inspected.get()); !regular)
        return regular;
    OwnedHandle source(ReOpenFile(inspected.get(), GENERIC_READ, shareAll,
                                  FILE_FLAG_SEQUENTIAL_SCAN));
    if (!source.valid())
        return lastError();
    FILE_BASIC_INFO basic;
    FILE_STANDARD_INFO standard;
    if (!GetFileInformationByHandleEx(source.get(), FileBasicInfo, &basic, sizeof basic)
        || !GetFileInformationByHandleEx(source.get(), FileStandardInfo, &standard, sizeof standard))
        return lastError();
    const bool sparse = basic.FileAttributes & FILE_ATTRIBUTE_SPARSE_FILE;

    // A taken name is refused before a long copy; the final rename refuses it in any case.
    OwnedHandle taken;
    if (openEntry(into.handle->folder.get(), copyName, FILE_READ_ATTRIBUTES, shareAll, FILE_OPEN,
                  FILE_OPEN_REPARSE_POINT, taken))
        return Status::failure(ERROR_FILE_EXISTS);
    const std::int64_t total = standard.EndOfFile.QuadPart;
    if (const Status room = checkRoom(into.handle->folder.get(),
                                      sparse ? standard.AllocationSize.QuadPart : total);
        !room)
        return room;

    OwnedHandle copy;
    if (const Status created = createTemporary(into.handle->folder.get(), copy); !created)
        return created;
    if (const Status copied = copyData(source.get(), copy.get(), total, sparse, progress); !copied)
        return copied;
    if (!setDeleteOnClose(copy.get(), false))
        return lastError();
    if (const Status renamed = renameOpenFile(copy.get(), into.handle->folder.get(), copyName);
        !renamed) {
        setDeleteOnClose(copy.get(), true);
        return renamed;
    }
    // The modification time and the attributes a user sets (read-only, hidden and the like)
    // come last: a read-only temporary file could not be deleted. A file system that keeps
    // neither still holds a whole copy.
    constexpr DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM
        | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    FILE_BASIC_INFO times{};
    times.LastWriteTime = basic.LastWriteTime;
    times.FileAttributes = (basic.FileAttributes & kept) ? (basic.FileAttributes & kept)
                                                         : FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(copy.get(), FileBasicInfo, &times, sizeof times);
    return {};
}

namespace {
// What an open entry is, and which one.
Status identityOf(HANDLE entry, EntryIdentity &identity)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(entry, &information))
        return lastError();
    const DWORD attributes = information.dwFileAttributes;
    identity.device = information.dwVolumeSerialNumber;
    identity.number = (std::uint64_t(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    identity.type = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? EntryType::Link
        : (attributes & FILE_ATTRIBUTE_DIRECTORY)              ? EntryType::Folder
        : GetFileType(entry) == FILE_TYPE_DISK                 ? EntryType::File
                                                               : EntryType::Other;
    return {};
}

// Renames an entry of a folder, never replacing anything: a file or a link, or with
// `anyEntry` a folder too; with `expected`, only that entry, which the open handle holds.
// The entry itself: a link is renamed, not what it names.
Status renameInFolder(HANDLE folder, const NativeString &from, const NativeString &to, bool anyEntry,
                      const EntryIdentity *expected = nullptr)
{
    OwnedHandle entry;
    if (const Status opened = openEntry(folder, from, DELETE | FILE_READ_ATTRIBUTES, shareAll,
                                        FILE_OPEN, FILE_OPEN_REPARSE_POINT, entry);
        !opened)
        return opened;
    if (expected) {
        EntryIdentity found;
        if (const Status known = identityOf(entry.get(), found); !known)
            return known;
        if (found != *expected)
            return Status::failure(ERROR_FILE_INVALID);
    }
    if (!anyEntry) {
        if (const Status regular = checkRegular(entry.get()); !regular)
            return regular;
    }
    return renameOpenFile(entry.get(), folder, to);
}
} // namespace

Status Folder::renameFile(const NativeString &from, const NativeString &to) const
{
    return handle ? renameInFolder(handle->folder.get(), from, to, false)
                  : Status::failure(ERROR_INVALID_HANDLE);
}

Status Folder::identify(const NativeString &name, EntryIdentity &identity) const
{
    if (!handle)
        return Status::failure(ERROR_INVALID_HANDLE);
    OwnedHandle entry;
    if (const Status opened = openEntry(handle->folder.get(), name, FILE_READ_ATTRIBUTES, shareAll,
                                        FILE_OPEN, FILE_OPEN_REPARSE_POINT, entry);
        !opened)
        return opened;
    return identityOf(entry.get(), identity);
}

Status Folder::renameEntry(const NativeString &from, const NativeString &to,
                           const EntryIdentity *expected) const
{
    return handle ? renameInFolder(handle->folder.get(), from, to, true, expected)
                  : Status::failure(ERROR_INVALID_HANDLE);
}

} // namespace platform
