// SPDX-License-Identifier: MIT
#include "longnamelisting.h"

#include "core/limit.h"
#include "core/names.h"

bool LongNameListing::takeLimit(const QString &reply)
{
    const std::optional<qint16> taken = parseNameLimit(reply);
    if (!taken)
        return false;
    nameLimit = *taken;
    return true;
}

void LongNameListing::setFolder(const platform::NativeString &folder)
{
    nativeFolder = folder;
    shownFolder = withTrailingSeparator(displayName(folder));
}

NativeNames LongNameListing::namesAtLeast(const NativeNames &files, qsizetype shortest)
{
    return namesAtLeast(files, shortest, {});
}

NativeNames LongNameListing::longPaths(const NativeNames &files) const
{
    return namesAtLeast(files, qsizetype(nameLimit) - shownFolder.size(), nativeFolder);
}

// The names at least shortest characters long, joined to the folder when one is given. They
// are counted first, so that their room is made once: in a folder of a million files they can
// be all of them.
NativeNames LongNameListing::namesAtLeast(const NativeNames &files, qsizetype shortest,
                                  const platform::NativeString &folder)
{
    const std::size_t prefix = folder.empty() ? 0 : nativeJoined(folder, {}).size();
    qsizetype count = 0;
    std::size_t units = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (displayLength(files.at(i)) >= shortest) {
            ++count;
            units += prefix + files.at(i).size();
        }
    }
    NativeNames found;
    found.reserve(count, units);
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (displayLength(files.at(i)) < shortest)
            continue;
        if (folder.empty())
            found.append(files.at(i));
        else
            found.append(nativeJoined(folder, files.at(i)));
    }
    return found;
}
