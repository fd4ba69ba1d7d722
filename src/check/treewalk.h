// SPDX-License-Identifier: MIT
#pragma once
// The walk of whole trees: a pool of threads takes folders from a shared stack, opens each
// once through its parent's handle, and hands its entries to a visitor of its own. The walk
// knows nothing of what the visitor looks for.

#include "folderentries.h"
#include "platform/walk.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// One thread's visitor: it sees the folders that thread reads, one at a time.
class FolderVisitor
{
public:
    virtual ~FolderVisitor() = default;
    // The entries of a folder, as far as it could be read; for each subfolder, the visitor
    // sets the measure of its path.
    virtual void visit(const FolderRef &folder, FolderEntries &entries) = 0;
    // The folder cannot be read (to its end, or at all); why, in words.
    virtual void unreadable(const FolderRef &folder, std::string_view problem) = 0;
};

class TreeWalk
{
public:
    explicit TreeWalk(int jobs);
    ~TreeWalk();

    // Reads everything below each of the folders, given as bytes, with one visitor a thread
    // made by `makeVisitor` (which returns a unique_ptr to a FolderVisitor of one type), and
    // returns the visitors, for what they kept, once done. While it runs, `tick` is called on
    // the calling thread about every quarter of a second.
    template <typename MakeVisitor>
    auto run(const std::vector<std::string> &folders, const MakeVisitor &makeVisitor,
             const std::function<void()> &tick)
    {
        std::vector<std::invoke_result_t<MakeVisitor>> visitors;
        runWith(folders, [&]() -> FolderVisitor & {
            visitors.push_back(makeVisitor());
            return *visitors.back();
        }, tick);
        return visitors;
    }

    // How many entries were read so far; it may be asked while the walk runs.
    std::uint64_t entriesRead() const { return entries; }

private:
    struct Waiting;
    struct Visited;
    class Reader;
    class OpenIdentities;

    void runWith(const std::vector<std::string> &folders, const std::function<FolderVisitor &()> &visitorFor,
                 const std::function<void()> &tick);
    void work(FolderVisitor &visitor);
    void push(std::vector<Waiting> &subfolders, bool keptOne);

    const int jobs;
    std::mutex lock;
    std::condition_variable changed;  // a folder waits, or the walk is done
    std::condition_variable finished; // the walk is done
    std::vector<Waiting> stack;
    std::size_t unfinished = 0; // folders waiting or being read
    std::shared_ptr<OpenIdentities> open;

    std::atomic<std::uint64_t> openHandles{0}; // read now or kept for subfolders that wait
    std::uint64_t handleBudget = 0;            // how many of them may be kept
    std::atomic<std::uint64_t> entries{0};
};
