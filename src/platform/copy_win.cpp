// SPDX-License-Identifier: MIT
// The Windows side of the copy: into a temporary file that goes when it is closed, unless it
// is whole and has its name.

#include "files_win.h"

#include <algorithm>
#include <string>
#include <vector>

namespace platform {

using namespace detail;

namespace {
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

// The source's regular file opened for reading: what the entry is, learnt before anything is
// read, and then the same file opened again, by its handle, with its times and size.
Status openSource(HANDLE folder, const NativeString &name, OwnedHandle &source, FileId &copied,
                  FILE_BASIC_INFO &basic, FILE_STANDARD_INFO &standard)
{
    OwnedHandle inspected;
    if (const Status opened = openToInspect(folder, name, inspected); !opened)
        return opened;
    if (const Status regular = checkRegular(inspected.get()); !regular)
        return regular;
    if (const Status known = identityOf(inspected.get(), copied); !known)
        return known;
    source = OwnedHandle(ReOpenFile(inspected.get(), GENERIC_READ, shareAll,
                                    FILE_FLAG_SEQUENTIAL_SCAN));
    if (!source.valid())
        return lastError();
    if (!GetFileInformationByHandleEx(source.get(), FileBasicInfo, &basic, sizeof basic)
        || !GetFileInformationByHandleEx(source.get(), FileStandardInfo, &standard, sizeof standard))
        return lastError();
    return {};
}

// The modification time and the attributes a user sets (read-only, hidden and the like) come
// last: a read-only temporary file could not be deleted. A file system that keeps neither
// still holds a whole copy.
void keepTimeAndAttributes(HANDLE copy, const FILE_BASIC_INFO &basic)
{
    constexpr DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM
        | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    FILE_BASIC_INFO times{};
    times.LastWriteTime = basic.LastWriteTime;
    times.FileAttributes = (basic.FileAttributes & kept) ? (basic.FileAttributes & kept)
                                                         : FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(copy, FileBasicInfo, &times, sizeof times);
}

} // namespace

Status Folder::copyFile(const NativeString &name, const Folder &into, const NativeString &copyName,
                        FileId &copied, const CopyProgress &progress) const
{
    if (!handle || !into.handle)
        return Status::failure(ERROR_INVALID_HANDLE);
    if (const Status valid = checkName(copyName); !valid)
        return valid;
    OwnedHandle source;
    FILE_BASIC_INFO basic;
    FILE_STANDARD_INFO standard;
    if (const Status opened = openSource(handle->folder.get(), name, source, copied, basic, standard);
        !opened)
        return opened;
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
    keepTimeAndAttributes(copy.get(), basic);
    return {};
}

} // namespace platform
