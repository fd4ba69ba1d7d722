// SPDX-License-Identifier: MIT
// The Windows side of the rename that never replaces a file: an open file is renamed by its
// handle, to a name in the folder that another handle holds.

#include "files_win.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace platform {

using namespace detail;

namespace detail {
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

} // namespace detail

namespace {
// Opens the entry itself to rename it: a link is renamed, not what it names.
Status openToRename(HANDLE folder, const NativeString &name, OwnedHandle &entry)
{
    return openEntry(folder, name, DELETE | FILE_READ_ATTRIBUTES, shareAll, FILE_OPEN,
                     FILE_OPEN_REPARSE_POINT, entry);
}
} // namespace

Status Folder::renameFile(const NativeString &from, const NativeString &to,
                          NativeString &strandedAs) const
{
    strandedAs.clear(); // an open file is renamed at once, never moved aside
    if (!handle)
        return Status::failure(ERROR_INVALID_HANDLE);
    OwnedHandle file;
    if (const Status opened = openToRename(handle->folder.get(), from, file); !opened)
        return opened;
    if (const Status regular = checkRegular(file.get()); !regular)
        return regular;
    return renameOpenFile(file.get(), handle->folder.get(), to);
}

Status Folder::renameEntry(const NativeString &from, const NativeString &to,
                           const EntryIdentity *expected) const
{
    if (!handle)
        return Status::failure(ERROR_INVALID_HANDLE);
    // Held open while it is checked and renamed, so that the one checked is the one renamed.
    OwnedHandle entry;
    if (const Status opened = openToRename(handle->folder.get(), from, entry); !opened)
        return opened;
    if (expected) {
        EntryIdentity found;
        if (const Status known = identityOf(entry.get(), found); !known)
            return known;
        if (found != *expected)
            return Status::failure(Status::replacedMeanwhile);
    }
    return renameOpenFile(entry.get(), handle->folder.get(), to);
}

} // namespace platform
