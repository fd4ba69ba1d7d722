#pragma once
// The rows of a plan, gathered while a tree check reads each folder: one for each entry whose
// name a disc of the target cannot hold, or that clashes there with a name before it.

#include "core/suggestion.h"
#include "core/targets.h"
#include "planfile.h"
#include "platform/walk.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class PlanGather
{
public:
    explicit PlanGather(const DiscTarget &target) : room(NameRoom::of(target)) {}

    // Takes the rows for one folder; called by the thread that read it.
    void folderRead(const std::string &path, const platform::OpenFolder &folder,
                    const std::vector<std::string_view> &names);

    // The rows by folder and name, byte for byte: the same tree gives the same plan.
    std::vector<PlanRow> takeRows();

private:
    const NameRoom room;
    std::mutex lock;
    std::vector<PlanRow> rows;
};
