#include "plangather.h"

#include "core/nativenames.h"

#include <algorithm>
#include <tuple>

void PlanGather::folderRead(const std::string &path, const platform::OpenFolder &folder,
                            const std::vector<std::string_view> &names)
{
    const std::vector<QString> suggestions = suggestedNames(names, room);
    std::vector<PlanRow> found;
    for (size_t index = 0; index < names.size(); ++index) {
        if (suggestions[index].isEmpty())
            continue;
        PlanRow row{path, std::string(names[index]), nativeName(suggestions[index]), {}, 0};
        std::string problem;
        // An entry gone since the folder was read needs no new name.
        if (folder.identify(row.name, row.identity, &problem))
            found.push_back(std::move(row));
    }
    if (found.empty())
        return;
    std::lock_guard<std::mutex> guard(lock);
    std::move(found.begin(), found.end(), std::back_inserter(rows));
}

std::vector<PlanRow> PlanGather::takeRows()
{
    std::sort(rows.begin(), rows.end(), [](const PlanRow &a, const PlanRow &b) {
        return std::tie(a.folder, a.name) < std::tie(b.folder, b.name);
    });
    return std::move(rows);
}
