#include "treecheck.h"

#include "core/names.h"
#include "core/nativenames.h"
#include "platform/walk.h"
#include "shownname.h"

#include <QHashFunctions>
#include <QScopeGuard>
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
    // Their text, in large blocks that go only with the check, so that a finding costs no
    // allocation of its own.
    std::unique_ptr<std::pmr::monotonic_buffer_resource> kept =
        std::make_unique<std::pmr::monotonic_buffer_resource>();

private:
    static std::optional<platform::OpenFolder> open(const Waiting &folder, std::string *problem);

    // A name of the folder being read: where its bytes are in nameBytes, which holds them all
    // in one buffer a folder, so that a million names do not become a million allocations
    // that outlive their entry; and the hash of its clash key. The keys themselves are made
    // again only for the few names whose hashes are equal.
    struct Named
    {
        std::size_t offset, size;
        std::size_t keyHash;
    };

    void checkName(const Waiting &folder, std::string_view name, bool isFolder);
    void checkClashes(const std::string &folder);
    std::string_view keep(std::initializer_list<std::string_view> parts);
    std::string_view keepPath(const std::string &folder, std::string_view name);
    void add(std::string_view keptPath, FindingKind kind, int length = -1, std::string_view detail = {});

    TreeCheck &check;
    std::shared_ptr<const Folder> current;
    std::shared_ptr<const platform::OpenFolder> currentHandle;
    std::vector<Named> names;        // of the folder being read
    std::string nameBytes;           // their bytes, one after the other
    QString decoded;                 // the name being checked, decoded
    std::vector<Waiting> subfolders; // of the folder being read
};

namespace {
// Decodes a name into a string that is used again and again: a plain ASCII name, for which
// decoding is copying, takes the room that string has already. Returns whether it was plain.
bool decodeInto(QString &decoded, std::string_view name)
{
    if (!isPlainName(name)) {
        decoded = displayName(name);
        return false;
    }
    decoded.resize(qsizetype(name.size()));
    std::copy(name.begin(), name.end(), decoded.begin());
    return true;
}

// The form in which the clash check compares a name, given its decoded form: the shown form
// tells apart what the bytes tell apart, and folds as the name does.
QString clashKey(std::string_view name, bool plain, const QString &decoded, bool *decodable)
{
    return caseFolded(plain ? decoded : QString::fromStdString(shownName(name, decodable)));
}

// What goes between a folder's path and the name of one of its entries, as in nativeJoined().
std::string_view separatorAfter(const std::string &folder)
{
    return folder.empty() || folder.back() != '/' ? "/" : "";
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

std::string_view TreeCheck::Worker::keep(std::initializer_list<std::string_view> parts)
{
    std::size_t size = 0;
    for (std::string_view part : parts)
        size += part.size();
    if (size == 0)
        return {};
    char *const text = static_cast<char *>(kept->allocate(size, 1));
    char *end = text;
    for (std::string_view part : parts)
        end = std::copy(part.begin(), part.end(), end);
    return {text, size};
}

std::string_view TreeCheck::Worker::keepPath(const std::string &folder, std::string_view name)
{
    return keep({folder, separatorAfter(folder), name});
}

// The path is kept already, as one entry's findings share it; the detail is kept here.
void TreeCheck::Worker::add(std::string_view keptPath, FindingKind kind, int length,
                            std::string_view detail)
{
    findings.push_back({keptPath, kind, length, keep({detail})});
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
    // The shared counts are told once a folder, so that the threads seldom touch them.
    const std::size_t findingsBefore = findings.size();
    const auto count = qScopeGuard([&] { check.found += findings.size() - findingsBefore; });
    std::string problem;
    std::optional<platform::OpenFolder> handle = open(folder, &problem);
    if (!handle) {
        add(keep({folder.path}), FindingKind::Unreadable, -1, problem);
        return {};
    }
    for (const Folder *ancestor = folder.parent.get(); ancestor; ancestor = ancestor->parent.get()) {
        if (ancestor->identity == handle->identity()) {
            add(keep({folder.path}), FindingKind::Unreadable, -1,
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
        add(keep({folder.path}), FindingKind::Unreadable, -1, problem);
    if (complete && check.folderRead) {
        std::vector<std::string_view> read;
        read.reserve(names.size());
        for (const Named &n : names)
            read.push_back(std::string_view(nameBytes).substr(n.offset, n.size));
        check.folderRead(folder.path, *currentHandle, read);
    }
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
    const bool plain = decodeInto(decoded, name);
    const qsizetype length = decoded.size();
    const qsizetype innerLength = folder.innerLength < 0 ? length : folder.innerLength + 1 + length;
    const CheckRules &rules = check.rules;
    const bool longName = length >= rules.limit;
    const bool longPath = rules.paths && innerLength >= rules.limit;
    const bool badCharacter = holdsCharacterDiscCannotRecord(decoded);
    bool decodable = true;
    const std::size_t keyHash = qHash(clashKey(name, plain, decoded, &decodable));
    names.push_back({nameBytes.size(), name.size(), keyHash});
    nameBytes += name;

    if (longName || longPath || badCharacter || !decodable) {
        const std::string_view path = keepPath(folder.path, name);
        if (longName)
            add(path, FindingKind::LongName, int(length));
        if (longPath)
            add(path, FindingKind::LongPath, int(innerLength));
        if (badCharacter)
            add(path, FindingKind::BadCharacter, -1, badCharacters(decoded));
        if (!decodable)
            add(path, FindingKind::Undecodable, -1, decoded.toStdString());
    }
    if (isFolder) {
        subfolders.push_back({nativeJoined(folder.path, name), innerLength, current, currentHandle,
                              std::string(name)});
    }
}

void TreeCheck::Worker::checkClashes(const std::string &folder)
{
    const auto bytesOf = [this](const Named &n) {
        return std::string_view(nameBytes).substr(n.offset, n.size);
    };
    // Names with equal keys come together when sorted by the keys' hashes, which is quick.
    std::sort(names.begin(), names.end(), [&](const Named &a, const Named &b) {
        return a.keyHash < b.keyHash;
    });
    std::vector<std::pair<QString, std::string_view>> sameHash; // keys and names
    for (auto first = names.begin(); first != names.end();) {
        const auto end = std::find_if(first, names.end(),
                                      [&](const Named &n) { return n.keyHash != first->keyHash; });
        if (end - first > 1) {
            // By key and name within one hash, so each finding names the others in one order.
            sameHash.clear();
            for (auto n = first; n != end; ++n) {
                const std::string_view name = bytesOf(*n);
                const bool plain = decodeInto(decoded, name);
                sameHash.emplace_back(clashKey(name, plain, decoded, nullptr), name);
            }
            std::sort(sameHash.begin(), sameHash.end());
            for (auto group = sameHash.begin(); group != sameHash.end();) {
                const auto groupEnd = std::find_if(group, sameHash.end(), [&](const auto &n) {
                    return n.first != group->first;
                });
                for (auto member = group; groupEnd - group > 1 && member != groupEnd; ++member) {
                    std::string others;
                    for (auto o = group; o != groupEnd; ++o) {
                        if (o == member)
                            continue;
                        if (!others.empty())
                            others += '/';
                        others += o->second;
                    }
                    add(keepPath(folder, member->second), FindingKind::Clash, -1, others);
                }
                group = groupEnd;
            }
        }
        first = end;
    }
    names.clear();
    nameBytes.clear();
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
    kept.push_back(std::move(worker.kept));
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
