#pragma once
// The rows of a plan, gathered as a visitor of the tree walk: one for each entry whose name a
// disc of the target cannot hold, or that clashes there with a name before it.

#include "check/treewalk.h"
#include "core/suggestion.h"
#include "core/targets.h"
#include "planfile.h"

#include <atomic>
#include <string>
#include <vector>

class PlanGather final : public FolderVisitor
{
public:
    // Counts each row in `gathered` as it is found, for the progress shown meanwhile.
    PlanGather(const DiscTarget &target, std::atomic<std::uint64_t> &gathered)
        : room(NameRoom::of(target)), gathered(gathered) {}

    void visit(const FolderRef &folder, FolderEntries &entries) override;
    void unreadable(const FolderRef &folder, std::string_view problem) override;

    std::vector<PlanRow> rows;           // those of each folder together, in byte order
    std::vector<std::size_t> folderEnds; // where each folder's rows end in rows
    std::vector<std::string> unreadableFolders; // each with its reason

private:
    const NameRoom room;
    std::atomic<std::uint64_t> &gathered;
};

// The rows of all the visitors, by folder and name, byte for byte: the same tree gives the
// same plan.
std::vector<PlanRow> planRows(std::vector<std::unique_ptr<FolderVisitor>> &visitors);
