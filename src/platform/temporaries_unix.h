// SPDX-License-Identifier: MIT
#pragma once
// The temporary files of copies made under a name of their own, where a file system has no
// anonymous files: made under a name that marks them as this user's copies, locked until they
// have their final name, and removed by the next copy into the folder when a program killed
// outright left them.

#include "files_unix.h"

namespace platform::detail {

// Makes a new temporary file in the folder, open for writing and locked, and gives its name,
// having removed what this user's killed copies left there.
Status makeTemporary(int folder, NativeString &name, Fd &file);

} // namespace platform::detail
