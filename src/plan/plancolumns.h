// SPDX-License-Identifier: MIT
#pragma once
// The columns of a plan and the names of entry types, which its writer and its reader share.

#include <array>
#include <string>

namespace plancolumns {
// The columns of a plan, in the order it is written; a journal calls the third one old-name.
// The tree is the folder given to --plan that the row's folder is in, and the target the kind
// of disc the plan was made for; every row has the same.
enum Column
{
    FolderColumn,
    NameColumn,
    NewNameColumn,
    DeviceColumn,
    InodeColumn,
    TypeColumn,
    TreeColumn,
    TargetColumn,
    columnCount
};

inline std::string columnName(int column, bool journal)
{
    static const std::array<const char *, columnCount> names{"folder", "name", "new-name", "device",
                                                             "inode", "type", "tree", "target"};
    return column == NewNameColumn && journal ? "old-name" : names[size_t(column)];
}


inline const std::array<const char *, 4> typeNames{"file", "folder", "link", "other"};
} // namespace plancolumns
