// SPDX-License-Identifier: MIT
#pragma once
// The rows of a plan, gathered as a visitor of the tree walk: one for each entry whose name a
// disc or volume of the target cannot hold, or that clashes there with a name before it, or
// whose path it cannot hold once the folders above it have their new names: there the names
// get no more room than the path leaves them, so that the deepest are cut to fit.

#include "check/treewalk.h"
#include "core/suggestion.h"
#include "core/targets.h"
#include "planfile.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class PlanGather final : public FolderVisitor
{
public:
    // Counts each row in `gathered` as it is found, for the progress shown meanwhile.
    PlanGather(const DiscTarget &target, PlanFormat format, std::atomic<std::uint64_t> &gathered)
        : room(NameRoom::of(target)), target(target), targetName(target.name.toString().toStdString()),
          format(format), gathered(gathered) {}

    void visit(const FolderRef &folder, FolderEntries &entries) override;
    void unreadable(const FolderRef &folder, std::string_view problem) override;

    // The rows of a folder, in byte order of their names, already in the plan's form: the text
    // is made by the threads of the walk, not at its end. The texts of all the folders are in
    // one buffer, which grows in a few large steps rather than a step a folder.
    struct FolderRows
    {
        std::string path;
        std::size_t begin, end; // in text
    };
    std::vector<FolderRows> folders; // those with rows
    std::string text;
    std::uint64_t rowCount = 0;
    std::vector<std::string> unreadableFolders; // each with its reason

private:
    std::vector<QString> suggestionsFor(const FolderRef &folder, FolderEntries &entries,
                                        const std::vector<platform::NativeStringView> &names) const;

    const NameRoom room;
    const DiscTarget &target; // whose limits of paths the names are cut for
    const std::string targetName;
    const PlanFormat format;
    std::atomic<std::uint64_t> &gathered;
};

// The texts of all the visitors' rows, one a folder, in the order of the plan: by folder and
// name, byte for byte, so that the same tree gives the same plan.
std::vector<std::string_view> gatheredRowTexts(const std::vector<std::unique_ptr<PlanGather>> &visitors);
