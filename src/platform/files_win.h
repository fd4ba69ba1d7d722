// SPDX-License-Identifier: MIT
#pragma once
// What the Windows side of the file system operations shares between its parts: the folder
// (folder_win.cpp), the rename that never replaces (rename_win.cpp) and the copy
// (copy_win.cpp).

#include "files.h"

#include <windows.h>
#include <winioctl.h>
#include <winternl.h>

#include <utility>

// Codes the system has long had, but older SDK headers lack.
#ifndef ERROR_DIRECTORY_NOT_SUPPORTED
#define ERROR_DIRECTORY_NOT_SUPPORTED 336L
#endif
#ifndef ERROR_STOPPED_ON_SYMLINK
#define ERROR_STOPPED_ON_SYMLINK 681L
#endif

namespace platform {

namespace detail {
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

inline Status lastError()
{
    return Status::failure(int(GetLastError()));
}

inline Status ntFailure(NTSTATUS status)
{
    return Status::failure(int(RtlNtStatusToDosError(status)));
}

inline constexpr ULONG shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
inline constexpr ULONG shareAllButDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Only a plain name of an entry: no path that leads into another folder, no alternate data
// stream ("name:stream"), and not the folder itself or its parent.
Status checkName(const NativeString &name);

// Opens or creates an entry of a folder by its name, relative to the folder's handle. The
// name's case counts wherever the system lets it, so the entry listed is the entry opened.
Status openEntry(HANDLE folder, const NativeString &name, ACCESS_MASK access, ULONG share,
                 ULONG disposition, ULONG options, OwnedHandle &opened);

// Opens an entry, following a link, only to learn what it is; a device or a pipe that a link
// names is never opened for reading or writing this way.
Status openToInspect(HANDLE folder, const NativeString &name, OwnedHandle &opened);

// Whether an open handle is a file of a disk with its data in it: no folder, device or pipe.
Status checkRegular(HANDLE handle);

// The identity of an open file: its volume's serial number and its file index there.
Status identityOf(HANDLE file, FileId &id);

// What an open entry is itself, and which one.
Status identityOf(HANDLE entry, EntryIdentity &identity);

// Renames an open file to a name in the folder held by a handle, never replacing anything.
Status renameOpenFile(HANDLE file, HANDLE folder, const NativeString &to);

} // namespace detail

struct Folder::Handle
{
    detail::OwnedHandle folder;
};

} // namespace platform
