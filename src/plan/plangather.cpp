#include "plangather.h"

#include "core/nativenames.h"

#include <algorithm>
#include <tuple>

namespace {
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
}

PathMeasure PlanGather::entry(const FolderRef &, std::string_view name, bool)
{
    nameBytes += name;
    ends.push_back(nameBytes.size());
    return {};
}

void PlanGather::opened(const FolderRef &, const platform::OpenFolder &open)
{
    handle = &open;
}

void PlanGather::folderRead(const FolderRef &folder)
{
    std::vector<platform::NativeStringView> names;
    names.reserve(ends.size());
    for (std::size_t index = 0, start = 0; index < ends.size(); start = ends[index++])
        names.push_back(std::string_view(nameBytes).substr(start, ends[index] - start));
    const std::vector<QString> suggestions = suggestedNames(names, room);
    std::string path;
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (suggestions[index].isEmpty())
            continue;
        if (path.empty())
            path = pathOf(folder.get());
        PlanRow row{path, std::string(names[index]), nativeName(suggestions[index]), {}, 0};
        std::string problem;
        // An entry gone since the folder was read needs no new name.
        if (handle && handle->identify(row.name, row.identity, &problem))
            rows.push_back(std::move(row));
    }
    handle = nullptr;
    ends.clear();
    nameBytes.clear();
}

void PlanGather::unreadable(const FolderRef &folder, std::string_view problem)
{
    unreadableFolders.push_back(pathOf(folder.get()) + ": " + std::string(problem));
}

std::vector<PlanRow> planRows(std::vector<std::unique_ptr<FolderVisitor>> &visitors)
{
    std::vector<PlanRow> rows;
    for (const std::unique_ptr<FolderVisitor> &visitor : visitors) {
        std::vector<PlanRow> &kept = static_cast<PlanGather &>(*visitor).rows;
        std::move(kept.begin(), kept.end(), std::back_inserter(rows));
        kept = {};
    }
    std::sort(rows.begin(), rows.end(), [](const PlanRow &a, const PlanRow &b) {
        return std::tie(a.folder, a.name) < std::tie(b.folder, b.name);
    });
    return rows;
}
