// SPDX-License-Identifier: MIT
#include "treewalk.h"

#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <unordered_map>
#include <utility>

namespace {
// Why a step failed, or nothing when it did not.
std::string problemOf(const platform::Status &status)
{
    return status ? std::string() : status.reason();
}
}

// The identities of the folders that are open or kept for their subfolders, each counted: a
// folder whose identity is among them may be inside itself, which only then costs a look up
// its ancestors. Shared out over locks of their own, so that the threads seldom meet.
class TreeWalk::OpenIdentities
{
public:
    bool contains(const platform::FolderIdentity &id)
    {
        Shard &shard = shardOf(id);
        std::lock_guard<std::mutex> guard(shard.lock);
        return shard.counts.count(key(id)) > 0;
    }
    void add(const platform::FolderIdentity &id)
    {
        Shard &shard = shardOf(id);
        std::lock_guard<std::mutex> guard(shard.lock);
        ++shard.counts[key(id)];
    }
    void remove(const platform::FolderIdentity &id)
    {
        Shard &shard = shardOf(id);
        std::lock_guard<std::mutex> guard(shard.lock);
        const auto found = shard.counts.find(key(id));
        if (--found->second == 0)
            shard.counts.erase(found);
    }

private:
    struct Key
    {
        std::uint64_t device, inode;
        bool operator==(const Key &other) const { return device == other.device && inode == other.inode; }
    };
    struct KeyHash
    {
        std::size_t operator()(const Key &k) const { return std::hash<std::uint64_t>()(k.inode * 31 + k.device); }
    };
    struct Shard
    {
        std::mutex lock;
        std::unordered_map<Key, int, KeyHash> counts;
    };
    static Key key(const platform::FolderIdentity &id) { return {id.device, id.inode}; }
    Shard &shardOf(const platform::FolderIdentity &id) { return shards[id.inode % shards.size()]; }

    std::array<Shard, 64> shards;
};

// A folder that has been opened, kept while any of its subfolders waits: a subfolder that
// is opened again from further up follows the names down, checking each identity.
struct TreeWalk::Visited
{
    std::shared_ptr<const Visited> parent;
    platform::FolderIdentity identity;
    FolderRef folder;
    std::shared_ptr<TreeWalk::OpenIdentities> open;

    Visited(std::shared_ptr<const Visited> parent, platform::FolderIdentity identity, FolderRef folder,
            std::shared_ptr<TreeWalk::OpenIdentities> open)
        : parent(std::move(parent)), identity(identity), folder(std::move(folder)), open(std::move(open))
    {
        this->open->add(identity);
    }
    Visited(const Visited &) = delete;
    Visited &operator=(const Visited &) = delete;
    ~Visited()
    {
        open->remove(identity);
        releaseChain(std::move(parent));
    }
};

// A folder that waits to be read.
struct TreeWalk::Waiting
{
    std::string name; // its name in the parent; for FOLDER itself, the path given
    int root = 0;
    PathMeasure measure;
    std::shared_ptr<const Visited> parent;
    // The parent's handle or, while too many folders are open, that of a folder further up
    // (none: FOLDER itself) from which the folders' names lead down.
    std::shared_ptr<const platform::Folder> above;
};

// One thread's share: it reads one folder at a time.
class TreeWalk::Reader
{
public:
    Reader(TreeWalk &walk, FolderVisitor &visitor) : walk(walk), visitor(visitor) {}

    // Reads the folder and gives back its subfolders.
    std::vector<Waiting> read(Waiting &&folder);

private:
    // The folder opened, or why it cannot be.
    static std::string open(const Waiting &folder, platform::Folder &opened);
    bool insideItself(const Waiting &folder, const platform::FolderIdentity &identity) const;

    TreeWalk &walk;
    FolderVisitor &visitor;
    FolderEntries entries; // of the folder being read, their room used again
};

// Opens the folder through the open one above it, each folder on the way down through its
// parent and checked to be the one read before, so a folder moved meanwhile is not mistaken.
std::string TreeWalk::Reader::open(const Waiting &folder, platform::Folder &opened)
{
    if (!folder.parent)
        return problemOf(platform::Folder::openGiven(folder.name, opened));
    std::vector<const Visited *> between; // from the parent up, short of the open one
    for (const Visited *up = folder.parent.get(); up; up = up->parent.get()) {
        if (folder.above && up->identity == folder.above->identity())
            break;
        between.push_back(up);
    }
    const platform::Folder *at = folder.above.get();
    platform::Folder reopened;
    for (auto down = between.rbegin(); down != between.rend(); ++down) {
        const std::string &name = (*down)->folder->name;
        platform::Folder next;
        if (const platform::Status status = at ? at->openExisting(name, next) : platform::Folder::openGiven(name, next);
            !status)
            return status.reason();
        if (!(next.identity() == (*down)->identity))
            return "a folder above it was moved or replaced while the tree was checked";
        reopened = std::move(next);
        at = &reopened;
    }
    return problemOf(at->openExisting(folder.name, opened));
}

bool TreeWalk::Reader::insideItself(const Waiting &folder, const platform::FolderIdentity &identity) const
{
    if (!walk.open->contains(identity))
        return false;
    for (const Visited *ancestor = folder.parent.get(); ancestor; ancestor = ancestor->parent.get()) {
        if (ancestor->identity == identity)
            return true;
    }
    return false;
}

std::vector<TreeWalk::Waiting> TreeWalk::Reader::read(Waiting &&folder)
{
    auto node = std::make_shared<WalkedFolder>();
    node->parent = folder.parent ? folder.parent->folder : nullptr;
    node->depth = folder.parent ? folder.parent->folder->depth + 1 : 0;
    node->root = folder.root;
    node->measure = folder.measure;
    node->name = folder.name;
    const FolderRef current = std::move(node);

    platform::Folder handle;
    if (const std::string problem = open(folder, handle); !problem.empty()) {
        visitor.unreadable(current, problem);
        return {};
    }
    if (insideItself(folder, handle.identity())) {
        visitor.unreadable(current, "the folder holds itself (a file system loop)");
        return {};
    }
    const auto visited = std::make_shared<const Visited>(std::move(folder.parent), handle.identity(),
                                                         current, walk.open);
    // Counted while open, so that the subfolders of a deep tree do not hold more handles
    // than the process may have.
    ++walk.openHandles;
    std::shared_ptr<const platform::Folder> currentHandle(
        new platform::Folder(std::move(handle)), [&walk = walk](const platform::Folder *open) {
            delete open;
            --walk.openHandles;
        });

    entries.clear();
    entries.setHandle(*currentHandle);
    const platform::Status complete = currentHandle->readEntries(
        [&](std::string_view name, bool isFolder, const platform::EntryIdentity *listed) {
            entries.append(name, isFolder, listed);
        });
    walk.entries += entries.size();
    if (!complete)
        visitor.unreadable(current, complete.reason());
    visitor.visit(current, entries);
    std::vector<Waiting> subfolders;
    for (std::size_t entry = 0; entry < entries.size(); ++entry) {
        if (entries.isFolder(entry)) {
            subfolders.push_back({std::string(entries.name(entry)), folder.root, entries.measure(entry), visited,
                                  currentHandle});
        }
    }
    // Past the budget, the subfolders find their way down from the folder this one was
    // opened through instead, and this one's handle closes now.
    if (walk.openHandles > walk.handleBudget) {
        for (Waiting &subfolder : subfolders)
            subfolder.above = folder.above;
    }
    return subfolders;
}

TreeWalk::TreeWalk(int jobs) : jobs(std::max(jobs, 1)) {}

TreeWalk::~TreeWalk() = default;

void TreeWalk::push(std::vector<Waiting> &subfolders, bool keptOne)
{
    std::lock_guard<std::mutex> guard(lock);
    // The folder just read is done; its subfolders wait in its place, but for the one its
    // thread reads next.
    unfinished += subfolders.size() + (keptOne ? 1 : 0);
    --unfinished;
    for (Waiting &subfolder : subfolders)
        stack.push_back(std::move(subfolder));
    if (unfinished == 0) {
        changed.notify_all();
        finished.notify_all();
    } else if (subfolders.size() > 1) {
        changed.notify_all();
    } else if (subfolders.size() == 1) {
        changed.notify_one();
    }
}

void TreeWalk::work(FolderVisitor &visitor)
{
    Reader reader(*this, visitor);
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        changed.wait(guard, [this] { return !stack.empty() || unfinished == 0; });
        if (stack.empty())
            break;
        // Last in, first out: the walk goes deep first, so few handles stay open.
        Waiting folder = std::move(stack.back());
        stack.pop_back();
        guard.unlock();
        // The thread keeps the last subfolder for itself: a chain of single folders is read
        // by one thread, with no hand-over between threads at every level.
        for (;;) {
            std::vector<Waiting> subfolders = reader.read(std::move(folder));
            const bool keepOne = !subfolders.empty();
            if (keepOne) {
                folder = std::move(subfolders.back());
                subfolders.pop_back();
            }
            push(subfolders, keepOne);
            if (!keepOne)
                break;
        }
        guard.lock();
    }
}

void TreeWalk::runWith(const std::vector<std::string> &folders,
                       const std::function<FolderVisitor &()> &visitorFor, const std::function<void()> &tick)
{
    // Each thread opens up to three folders on its way down, beside the handles kept for
    // waiting subfolders and the files the process holds anyway. Where few files are
    // allowed, fewer threads leave half of them to be kept.
    const std::uint64_t allowed = platform::allowManyOpenFolders();
    const std::uint64_t held = 16;
    const int threads = int(std::clamp<std::uint64_t>((allowed / 2 - std::min(allowed / 2, held)) / 3, 1,
                                                      std::uint64_t(jobs)));
    const std::uint64_t spare = held + 3 * std::uint64_t(threads);
    handleBudget = allowed > spare ? allowed - spare : 0;
    open = std::make_shared<OpenIdentities>();
    {
        std::lock_guard<std::mutex> guard(lock);
        for (int root = int(folders.size()) - 1; root >= 0; --root)
            stack.push_back({folders[size_t(root)], root, {}, nullptr, nullptr});
        unfinished = folders.size();
    }
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back(&TreeWalk::work, this, std::ref(visitorFor()));
    {
        std::unique_lock<std::mutex> guard(lock);
        while (!finished.wait_for(guard, std::chrono::milliseconds(250),
                                 [this] { return unfinished == 0; })) {
            guard.unlock();
            tick();
            guard.lock();
        }
    }
    for (std::thread &thread : pool)
        thread.join();
}
