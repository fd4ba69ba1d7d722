#include "treecheck.h"

#include "helpers/names.h"
#include "platform/walk.h"
#include "shownname.h"

#include <QHashFunctions>
#include <QString>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>
#include <utility>

// A folder that has been opened, kept while any of its subfolders waits: its subfolders
// look up its ancestors to find a loop, and follow their names down from an open one.
struct TreeCheck::Folder
{
    std::shared_ptr<const Folder> parent;
    platform::FolderIdentity identity;
    std::string name; // its name in the parent; for FOLDER itself, the path given
};

// A folder that waits to be read.
struct TreeCheck::Waiting
{
    std::string path;           // bytes, FOLDER followed by the path inside it
    qsizetype innerLength = -1; // length of the path inside FOLDER; -1 for FOLDER itself
    std::shared_ptr<const Folder> parent;
    // The parent's handle or, while too many folders are open, that of a folder further up
    // (none: FOLDER itself) from which the folders' names lead down.
    std::shared_ptr<const platform::OpenFolder> above;
    std::string name;           // its name in the parent, empty for FOLDER itself
};

// One thread's share: it reads one folder at a time and keeps its findings to itself until
// it is done.
class TreeCheck::Worker
{
public:
    explicit Worker(TreeCheck &check) : check(check) {}

    // Reads the folder and gives back its subfolders.
    std::vector<Waiting> read(Waiting &&folder);
    std::vector<Finding> findings;

private:
    static std::optional<platform::OpenFolder> open(const Waiting &folder, std::string *problem);

    // A name of the folder being read: where its bytes are in nameBytes, and where the form
    // in which the clash check compares it is in keys. Both live in one buffer a folder, so
    // that a million names do not become two million allocations that outlive their entry.
    struct Named
    {
        std::size_t offset, size;
        std::size_t keyOffset, keySize;
        std::size_t keyHash;
    };

    void checkName(const Waiting &folder, std::string_view name, bool isFolder);
    void checkClashes(const std::string &folder);
    void add(std::string path, FindingKind kind, int length = -1, std::string detail = {});

    TreeCheck &check;
    std::shared_ptr<const Folder> current;
    std::shared_ptr<const platform::OpenFolder> currentHandle;
    std::vector<Named> names;        // of the folder being read
    std::string nameBytes;           // their bytes, one after the other
    std::u16string keys;             // their folded forms, one after the other
    std::vector<Waiting> subfolders; // of the folder being read
};

namespace {
std::string joined(const std::string &folder, std::string_view name)
{
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

// The characters of a name that a disc cannot record, each once, with spaces between them.
std::string badCharacters(const QString &name)
{
    QString found;
    for (QChar c : name) {
        if (holdsCharacterDiscCannotRecord(QStringView(&c, 1)) && !found.contains(c)) {
            if (!found.isEmpty())
                found += QLatin1Char(' ');
            found += c;
        }
    }
    return found.toStdString();
}
}

void TreeCheck::Worker::add(std::string path, FindingKind kind, int length, std::string detail)
{
    findings.push_back({std::move(path), kind, length, std::move(detail)});
    ++check.found;
}

// Opens the folder through the open one above it, each folder on the way down through its
// parent and checked to be the one read before, so a folder moved meanwhile is not mistaken.
std::optional<platform::OpenFolder> TreeCheck::Worker::open(const Waiting &folder, std::string *problem)
{
    if (!folder.parent)
        return platform::OpenFolder::open(folder.path, problem);
    std::vector<const Folder *> between; // from the parent up, short of the open one
    for (const Folder *up = folder.parent.get(); up; up = up->parent.get()) {
        if (folder.above && up->identity == folder.above->identity())
            break;
        between.push_back(up);
    }
    const platform::OpenFolder *at = folder.above.get();
    std::optional<platform::OpenFolder> reopened;
    for (auto down = between.rbegin(); down != between.rend(); ++down) {
        std::optional<platform::OpenFolder> next = at ? at->openSubfolder((*down)->name, problem)
                                                      : platform::OpenFolder::open((*down)->name, problem);
        if (!next)
            return std::nullopt;
        if (!(next->identity() == (*down)->identity)) {
            *problem = "a folder above it was moved or replaced while the tree was checked";
            return std::nullopt;
        }
        reopened = std::move(next);
        at = &*reopened;
    }
    return at->openSubfolder(folder.name, problem);
}

std::vector<TreeCheck::Waiting> TreeCheck::Worker::read(Waiting &&folder)
{
    std::string problem;
    std::optional<platform::OpenFolder> handle = open(folder, &problem);
    if (!handle) {
        add(folder.path, FindingKind::Unreadable, -1, problem);
        return {};
    }
    for (const Folder *ancestor = folder.parent.get(); ancestor; ancestor = ancestor->parent.get()) {
        if (ancestor->identity == handle->identity()) {
            add(folder.path, FindingKind::Unreadable, -1,
                "the folder holds itself (a file system loop)");
            return {};
        }
    }
    std::string name = folder.parent ? folder.name : folder.path;
    current = std::make_shared<const Folder>(
        Folder{std::move(folder.parent), handle->identity(), std::move(name)});
    // Counted while open, so that the subfolders of a deep tree do not hold more handles
    // than the process may have.
    ++check.openHandles;
    currentHandle = std::shared_ptr<const platform::OpenFolder>(
        new platform::OpenFolder(std::move(*handle)), [&check = check](const platform::OpenFolder *open) {
            delete open;
            --check.openHandles;
        });

    std::uint64_t seen = 0;
    const bool complete = currentHandle->read([&](std::string_view name, bool isFolder) {
        checkName(folder, name, isFolder);
        ++seen;
    }, &problem);
    check.entries += seen;
    if (!complete)
        add(folder.path, FindingKind::Unreadable, -1, problem);
    checkClashes(folder.path);
    // Past the budget, the subfolders find their way down from the folder this one was
    // opened through instead, and this one's handle closes now.
    if (check.openHandles > check.handleBudget) {
        for (Waiting &subfolder : subfolders)
            subfolder.above = folder.above;
    }
    current.reset();
    currentHandle.reset();
    return std::exchange(subfolders, {});
}

void TreeCheck::Worker::checkName(const Waiting &folder, std::string_view name, bool isFolder)
{
    const QString decoded = decodedName(name);
    const qsizetype length = decoded.size();
    const qsizetype innerLength = folder.innerLength < 0 ? length : folder.innerLength + 1 + length;
    const CheckRules &rules = check.rules;
    const bool longName = length >= rules.limit;
    const bool longPath = rules.paths && innerLength >= rules.limit;
    const bool badCharacter = holdsCharacterDiscCannotRecord(decoded);
    bool decodable = true;
    // The shown form tells apart what the bytes tell apart, and folds as the name does.
    const QString key = caseFolded(isPlainName(name) ? decoded
                                                     : QString::fromStdString(shownName(name, &decodable)));

    std::string path;
    if (longName || longPath || badCharacter || !decodable || isFolder)
        path = joined(folder.path, name);
    if (longName)
        add(path, FindingKind::LongName, int(length));
    if (longPath)
        add(path, FindingKind::LongPath, int(innerLength));
    if (badCharacter)
        add(path, FindingKind::BadCharacter, -1, badCharacters(decoded));
    if (!decodable)
        add(path, FindingKind::Undecodable, -1, decoded.toStdString());
    names.push_back({nameBytes.size(), name.size(), keys.size(), size_t(key.size()), qHash(key)});
    nameBytes += name;
    keys.append(reinterpret_cast<const char16_t *>(key.utf16()), size_t(key.size()));
    if (isFolder)
        subfolders.push_back({std::move(path), innerLength, current, currentHandle, std::string(name)});
}

void TreeCheck::Worker::checkClashes(const std::string &folder)
{
    const auto bytesOf = [this](const Named &n) {
        return std::string_view(nameBytes).substr(n.offset, n.size);
    };
    const auto keyOf = [this](const Named &n) {
        return std::u16string_view(keys).substr(n.keyOffset, n.keySize);
    };
    // Names with equal keys come together when sorted by the keys' hashes, which is quick;
    // by key and name within one hash, so each finding names the others in one order.
    std::sort(names.begin(), names.end(), [&](const Named &a, const Named &b) {
        if (a.keyHash != b.keyHash)
            return a.keyHash < b.keyHash;
        return std::pair(keyOf(a), bytesOf(a)) < std::pair(keyOf(b), bytesOf(b));
    });
    for (auto first = names.begin(); first != names.end();) {
        const auto end = std::find_if(first, names.end(),
                                      [&](const Named &n) {
            return n.keyHash != first->keyHash || keyOf(n) != keyOf(*first);
        });
        for (auto member = first; end - first > 1 && member != end; ++member) {
            std::string others;
            for (auto other = first; other != end; ++other) {
                if (other == member)
                    continue;
                if (!others.empty())
                    others += '/';
                others += bytesOf(*other);
            }
            add(joined(folder, bytesOf(*member)), FindingKind::Clash, -1, std::move(others));
        }
        first = end;
    }
    names.clear();
    nameBytes.clear();
    keys.clear();
}

TreeCheck::TreeCheck(CheckRules rules, int jobs) : rules(rules), jobs(std::max(jobs, 1)) {}

TreeCheck::~TreeCheck() = default;

void TreeCheck::push(std::vector<Waiting> &&subfolders)
{
    std::lock_guard<std::mutex> guard(lock);
    // The folder just read is done; its subfolders wait in its place.
    unfinished += subfolders.size();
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

void TreeCheck::work()
{
    Worker worker(*this);
    for (;;) {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [this] { return !stack.empty() || unfinished == 0; });
        if (stack.empty())
            break;
        // Last in, first out: the walk goes deep first, so few handles stay open.
        Waiting folder = std::move(stack.back());
        stack.pop_back();
        guard.unlock();
        push(worker.read(std::move(folder)));
    }
    // Each thread sorts its own findings; they are merged into one order as they come in.
    std::sort(worker.findings.begin(), worker.findings.end(), foundBefore);
    std::vector<Finding> merged;
    std::unique_lock<std::mutex> guard(lock);
    while (!findings.empty()) {
        // Merging outside the lock, with the findings of one thread that came in before.
        std::vector<Finding> earlier = std::exchange(findings, {});
        guard.unlock();
        merged.clear();
        merged.reserve(earlier.size() + worker.findings.size());
        std::merge(std::make_move_iterator(earlier.begin()), std::make_move_iterator(earlier.end()),
                   std::make_move_iterator(worker.findings.begin()),
                   std::make_move_iterator(worker.findings.end()), std::back_inserter(merged),
                   foundBefore);
        worker.findings.swap(merged);
        guard.lock();
    }
    findings = std::move(worker.findings);
}

void TreeCheck::run(const std::vector<std::string> &folders, const std::function<void()> &tick)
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
    {
        std::lock_guard<std::mutex> guard(lock);
        for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
            stack.push_back({*folder, -1, nullptr, nullptr, {}});
        unfinished = folders.size();
    }
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back(&TreeCheck::work, this);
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

std::vector<Finding> TreeCheck::takeFindings()
{
    return std::move(findings);
}
