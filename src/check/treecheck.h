#pragma once
// The check of whole trees: a pool of threads takes folders from a shared stack, reads each
// once through its parent's handle and keeps only what it finds.

#include "findings.h"
#include "platform/walk.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory_resource>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct CheckRules
{
    int limit = 64;     // a name or path of at least this many UTF-16 units is long
    bool paths = false; // whether long paths are findings too
};

class TreeCheck
{
public:
    TreeCheck(CheckRules rules, int jobs);
    ~TreeCheck();

    // Checks everything below each of the folders, given as bytes, and returns when done.
    // While it runs, `tick` is called on the calling thread about every quarter of a second.
    void run(const std::vector<std::string> &folders, const std::function<void()> &tick);

    // Called for each folder read to its end, on the thread that read it, with the folder's
    // path, its handle and the names of its entries; set before run().
    using FolderRead = std::function<void(const std::string &path, const platform::OpenFolder &folder,
                                          const std::vector<std::string_view> &names)>;
    void setFolderRead(FolderRead read) { folderRead = std::move(read); }

    // What was found, in output order (see foundBefore()). The findings' text is kept by the
    // check, as long as it lives.
    std::vector<Finding> takeFindings();

    // Counts as the check goes; they may be read while it runs.
    std::uint64_t entriesChecked() const { return entries; }
    std::uint64_t findingsSoFar() const { return found; }

private:
    struct Folder;
    struct Waiting;
    class Worker;

    void work();
    void push(std::vector<Waiting> &&subfolders);

    const CheckRules rules;
    const int jobs;
    FolderRead folderRead;

    std::mutex lock;
    std::condition_variable changed;  // a folder waits, or the check is done
    std::condition_variable finished; // the check is done
    std::vector<Waiting> stack;
    std::size_t unfinished = 0; // folders waiting or being read
    std::vector<Finding> findings;
    std::vector<std::unique_ptr<std::pmr::monotonic_buffer_resource>> kept; // their text

    std::atomic<std::uint64_t> openHandles{0}; // read now or kept for subfolders that wait
    std::uint64_t handleBudget = 0;            // how many of them may be kept
    std::atomic<std::uint64_t> entries{0};
    std::atomic<std::uint64_t> found{0};
};
