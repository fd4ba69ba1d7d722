// SPDX-License-Identifier: MIT
#include "folderentries.h"

WalkedFolder::~WalkedFolder()
{
    // Each step of releaseChain() moves a sole-held folder's own parent out before letting the
    // folder go, so the nested call of this destructor finds nothing left to climb.
    releaseChain(std::move(parent));
}

platform::EntryType FolderEntries::type(std::size_t entry) const
{
    if (folder[entry])
        return platform::EntryType::Folder;
    // The listed type counts only beside a nonzero inode: append() stores 0 for both where the
    // listing gave nothing.
    if (listedInodes[entry] != 0)
        return platform::EntryType(listedTypes[entry]);
    platform::EntryIdentity identity;
    return open->identifyEntry(std::string(name(entry)), identity) ? identity.type : platform::EntryType::File;
}

platform::Status FolderEntries::identify(std::size_t entry, platform::EntryIdentity &identity)
{
    if (listedInodes[entry] != 0) {
        // Asked at most once a folder, as the answer stays until clear() sets it back to -1.
        if (listingTrusted < 0)
            listingTrusted = open->listsIdentities() ? 1 : 0;
        if (listingTrusted == 1) {
            identity = {open->identity().device, listedInodes[entry], platform::EntryType(listedTypes[entry])};
            return {};
        }
    }
    return open->identifyEntry(std::string(name(entry)), identity);
}

void FolderEntries::clear()
{
    listedInodes.clear();
    listedTypes.clear();
    listingTrusted = -1;
    names.clear();
    ends.clear();
    folder.clear();
    subfolders.clear();
    measures.clear();
}
