// SPDX-License-Identifier: MIT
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

#include "files_win.h"

#include <cwctype>

namespace platform {

using namespace detail;

namespace {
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

UNICODE_STRING counted(const NativeString &text)
{
    UNICODE_STRING result;
    result.Buffer = const_cast<wchar_t *>(text.data());
    result.Length = result.MaximumLength = USHORT(text.size() * sizeof(wchar_t));
    return result;
}

bool isFolder(HANDLE handle)
{
    FILE_BASIC_INFO basic;
    return GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)
        && (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY);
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

} // namespace

namespace detail {
// Only a plain name of an entry: no path that leads into another folder, no alternate data
// stream ("name:stream"), and not the folder itself or its parent.
Status checkName(const NativeString &name)
{
    if (name.empty() || name == L"." || name == L".."
        || name.find_first_of(std::wstring(L"\\/:\0", 4)) != std::wstring::npos)
        return Status::failure(ERROR_INVALID_NAME);
    return {};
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

// The identity of an open file: its volume's serial number and its file index there.
Status identityOf(HANDLE file, FileId &id)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information))
        return lastError();
    id = {information.dwVolumeSerialNumber,
          (std::uint64_t(information.nFileIndexHigh) << 32) | information.nFileIndexLow, nullptr};
    return {};
}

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
} // namespace detail

bool Status::nameTaken() const
{
    return errorCode == ERROR_FILE_EXISTS || errorCode == ERROR_ALREADY_EXISTS;
}

std::string Status::reason() const
{
    if (const char *own = ownReason(errorCode))
        return own;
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

Status Folder::duplicate(Folder &copy) const
{
    if (!handle)
        return Status::failure(ERROR_INVALID_HANDLE);
    HANDLE duplicated = INVALID_HANDLE_VALUE;
    if (!DuplicateHandle(GetCurrentProcess(), handle->folder.get(), GetCurrentProcess(),
                         &duplicated, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return lastError();
    copy.handle.reset(new Handle{OwnedHandle(duplicated)});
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

std::uint64_t Folder::listingSize() const
{
    return 0; // Windows tells no size of a folder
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

Status Folder::identify(const NativeString &name, FileId &id) const
{
    if (!handle)
        return Status::failure(ERROR_INVALID_HANDLE);
    OwnedHandle file;
    if (const Status opened = openToInspect(handle->folder.get(), name, file); !opened)
        return opened;
    return identityOf(file.get(), id);
}

Status Folder::identifyEntry(const NativeString &name, EntryIdentity &identity) const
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

} // namespace platform
