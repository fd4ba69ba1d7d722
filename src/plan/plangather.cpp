// SPDX-License-Identifier: MIT
#include "plangather.h"

#include "core/nativenames.h"

#include <algorithm>

namespace {
// The least room a name is cut to for its path: below it, a name says too little, and the
// folders above must be shortened by hand.
constexpr int minimumRoom = 12;

// The folder's path as the walk reached it: FOLDER as given, and the names below it.
std::string pathOf(const WalkedFolder *folder)
{
    std::vector<const WalkedFolder *> chain;
    for (; folder; folder = folder->parent.get())
        chain.push_back(folder);
    std::string path = chain.back()->name;
    for (auto down = chain.rbegin() + 1; down != chain.rend(); ++down)
        path = nativeJoined(path, (*down)->name);
    return path;
}

// The folder given to the walk that the folder is in.
const std::string &treeOf(const WalkedFolder *folder)
{
    while (folder->parent)
        folder = folder->parent.get();
    return folder->name;
}

// The most UTF-16 units that a path of this many names may have once renamed, on every target
// given: a disc's limit by the number of names, a volume's whatever their number.
int mostRenamedPathUnits(const DiscTarget &target, int names)
{
    return std::min(mostPathUnits(target, names), target.pathUnits);
}
}

// The new names of a folder's entries for the target (empty for a name that stays), in the
// room its path leaves them; sets the measure of each subfolder's path once renamed. The plan's
// walk is its own, so a folder's measure holds the units of its path as the plan leaves it:
// each name kept is one every target holds as it is, which a disc writes unchanged.
std::vector<QString> PlanGather::suggestionsFor(const FolderRef &folder, FolderEntries &entries,
                                                const std::vector<platform::NativeStringView> &names) const
{
    // The path of the folder once the plan is applied, which its parent's visit measured: the
    // names in it have what room the target's paths leave them.
    const bool top = folder->depth == 0;
    // Only a target with a limit of paths measures them, as the checker does.
    const bool measured = target.pathBytes != noPathLimit || target.pathUnits != noPathLimit;
    const std::uint32_t above = top || !measured ? 0 : folder->measure.units + 1;
    const int pathLimit = mostRenamedPathUnits(target, folder->depth + 1); // for a name in this folder
    const std::int64_t left = std::int64_t(pathLimit) - std::int64_t(above);
    NameRoom narrowed;
    if (pathLimit != noPathLimit && left < room.mostUnits && left >= minimumRoom) {
        narrowed = room;
        narrowed.mostUnits = int(left);
    }
    const NameRoom &given = narrowed.key ? narrowed : room;
    std::vector<QString> suggestions;
    if (isoNamesLevel(target) != 0) {
        std::vector<bool> folders(names.size());
        for (std::size_t index = 0; index < names.size(); ++index)
            folders[index] = entries.isFolder(index);
        suggestions = suggestedIsoNames(names, folders, target, given.mostUnits);
    } else {
        suggestions = suggestedNames(names, given);
    }
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (measured && entries.isFolder(index)) {
            const qsizetype units = suggestions[index].isEmpty() ? displayName(names[index]).size()
                                                                 : suggestions[index].size();
            entries.measure(index).units = above + std::uint32_t(std::min<qsizetype>(units, room.mostUnits));
        }
    }
    return suggestions;
}

void PlanGather::visit(const FolderRef &folder, FolderEntries &entries)
{
    std::vector<platform::NativeStringView> names;
    names.reserve(entries.size());
    for (std::size_t entry = 0; entry < entries.size(); ++entry)
        names.push_back(entries.name(entry));
    const std::vector<QString> suggestions = suggestionsFor(folder, entries, names);
    std::vector<std::size_t> changing;
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (!suggestions[index].isEmpty())
            changing.push_back(index);
    }
    std::sort(changing.begin(), changing.end(),
              [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
    std::string path;
    std::vector<PlanRow> rows;
    rows.reserve(changing.size());
    for (std::size_t index : changing) {
        if (path.empty())
            path = pathOf(folder.get());
        PlanRow row{path, treeOf(folder.get()), std::string(names[index]), nativeName(suggestions[index]), {}, 0};
        // An entry gone since the folder was read needs no new name.
        if (entries.identify(index, row.identity))
            rows.push_back(std::move(row));
    }
    if (!rows.empty()) {
        gathered += rows.size();
        rowCount += rows.size();
        const std::size_t begin = text.size();
        appendPlanRows(text, rows, targetName, format);
        folders.push_back({std::move(path), begin, text.size()});
    }
}

void PlanGather::unreadable(const FolderRef &folder, std::string_view problem)
{
    unreadableFolders.push_back(pathOf(folder.get()) + ": " + std::string(problem));
}

std::vector<std::string_view> gatheredRowTexts(const std::vector<std::unique_ptr<PlanGather>> &visitors)
{
    // Each folder's rows are in order already: the folders are put in order, by their paths.
    std::vector<std::pair<const std::string *, std::string_view>> folders; // path, rows
    for (const std::unique_ptr<PlanGather> &gathered : visitors) {
        for (const PlanGather::FolderRows &rows : gathered->folders)
            folders.push_back({&rows.path, std::string_view(gathered->text).substr(rows.begin, rows.end - rows.begin)});
    }
    std::sort(folders.begin(), folders.end(), [](const auto &a, const auto &b) { return *a.first < *b.first; });
    std::vector<std::string_view> texts;
    texts.reserve(folders.size());
    for (const auto &folder : folders)
        texts.push_back(folder.second);
    return texts;
}
