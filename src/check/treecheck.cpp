#include "treecheck.h"

#include "helpers/names.h"
#include "platform/walk.h"
#include "shownname.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <thread>
#include <tuple>
#include <utility>

// A folder that has been opened, kept while any of its subfolders waits: its subfolders
// open through its handle and look up its ancestors to find a loop.
struct TreeCheck::Folder
{
    std::shared_ptr<const Folder> parent;
    platform::FolderIdentity identity;
};

// A folder that waits to be read.
struct TreeCheck::Waiting
{
    std::string path;           // bytes, FOLDER followed by the path inside it
    qsizetype innerLength = -1; // length of the path inside FOLDER; -1 for FOLDER itself
    std::shared_ptr<const Folder> parent;
    std::shared_ptr<const platform::OpenFolder> parentHandle;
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
    struct Named
    {
        QString key; // the name as the clash check compares it
        std::string name;
    };

    void checkName(const Waiting &folder, std::string_view name, bool isFolder);
    void checkClashes(const std::string &folder);
    void add(std::string path, FindingKind kind, int length = -1, std::string detail = {});

    TreeCheck &check;
    std::shared_ptr<const Folder> current;
    std::shared_ptr<const platform::OpenFolder> currentHandle;
    std::vector<Named> names;       // of the folder being read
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

std::vector<TreeCheck::Waiting> TreeCheck::Worker::read(Waiting &&folder)
{
    std::string problem;
    std::optional<platform::OpenFolder> handle = folder.parentHandle
        ? folder.parentHandle->openSubfolder(folder.name, &problem)
        : platform::OpenFolder::open(folder.path, &problem);
    // The parent's handle closes as soon as its last waiting subfolder is open.
    folder.parentHandle.reset();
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
    current = std::make_shared<const Folder>(Folder{std::move(folder.parent), handle->identity()});
    currentHandle = std::make_shared<const platform::OpenFolder>(std::move(*handle));

    std::uint64_t seen = 0;
    const bool complete = currentHandle->read([&](std::string_view name, bool isFolder) {
        checkName(folder, name, isFolder);
        ++seen;
    }, &problem);
    check.entries += seen;
    if (!complete)
        add(folder.path, FindingKind::Unreadable, -1, problem);
    checkClashes(folder.path);
    current.reset();
    currentHandle.reset();
    return std::exchange(subfolders, {});
}

void TreeCheck::Worker::checkName(const Waiting &folder, std::string_view name, bool isFolder)
{
    const ShownName shown = showName(name);
    const qsizetype length = shown.decoded.size();
    const qsizetype innerLength = folder.innerLength < 0 ? length : folder.innerLength + 1 + length;
    const CheckRules &rules = check.rules;
    const bool longName = length >= rules.limit;
    const bool longPath = rules.paths && innerLength >= rules.limit;
    const bool badCharacter = holdsCharacterDiscCannotRecord(shown.decoded);

    std::string path;
    if (longName || longPath || badCharacter || !shown.decodable || isFolder)
        path = joined(folder.path, name);
    if (longName)
        add(path, FindingKind::LongName, int(length));
    if (longPath)
        add(path, FindingKind::LongPath, int(innerLength));
    if (badCharacter)
        add(path, FindingKind::BadCharacter, -1, badCharacters(shown.decoded));
    if (!shown.decodable)
        add(path, FindingKind::Undecodable, -1, shown.decoded.toStdString());
    // The shown form tells apart what the bytes tell apart, and folds as the name does.
    names.push_back({caseFolded(shown.shown), std::string(name)});
    if (isFolder)
        subfolders.push_back({std::move(path), innerLength, current, currentHandle, std::string(name)});
}

void TreeCheck::Worker::checkClashes(const std::string &folder)
{
    // Sorted by name within a group as well, so each finding names the others in one order.
    std::sort(names.begin(), names.end(), [](const Named &a, const Named &b) {
        return std::tie(a.key, a.name) < std::tie(b.key, b.name);
    });
    for (auto first = names.begin(); first != names.end();) {
        const auto end = std::find_if(first, names.end(),
                                      [&](const Named &n) { return n.key != first->key; });
        for (auto member = first; end - first > 1 && member != end; ++member) {
            std::string others;
            for (auto other = first; other != end; ++other) {
                if (other == member)
                    continue;
                if (!others.empty())
                    others += '/';
                others += other->name;
            }
            add(joined(folder, member->name), FindingKind::Clash, -1, std::move(others));
        }
        first = end;
    }
    names.clear();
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
    std::lock_guard<std::mutex> guard(lock);
    findings.insert(findings.end(), std::make_move_iterator(worker.findings.begin()),
                    std::make_move_iterator(worker.findings.end()));
}

void TreeCheck::run(const std::vector<std::string> &folders, const std::function<void()> &tick)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
            stack.push_back({*folder, -1, nullptr, nullptr, {}});
        unfinished = folders.size();
    }
    std::vector<std::thread> pool;
    for (int i = 0; i < jobs; ++i)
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
    std::sort(findings.begin(), findings.end(), foundBefore);
    return std::move(findings);
}
