// SPDX-License-Identifier: MIT
#include "namerules.h"

#include "core/isonames.h"
#include "core/names.h"
#include "core/nativenames.h"
#include "core/shownname.h"

#include <QHashFunctions>

#include <algorithm>
#include <array>
#include <memory_resource>
#include <thread>
#include <tuple>

namespace {
// Decodes a name into a string that is used again and again: a plain ASCII name, for which
// decoding is copying, takes the room that string has already. Returns whether it was ASCII.
bool decodeInto(QString &decoded, std::string_view name)
{
    if (!isAsciiText(name)) {
        decoded = displayName(name);
        return false;
    }
    decoded.resize(qsizetype(name.size()));
    std::copy(name.begin(), name.end(), decoded.begin());
    return true;
}

// The hash of a name's folded form, the same as foldedName() folds it; a plain ASCII name's
// is found from a copy folded on the stack.
std::uint64_t foldedHash(const QString &text)
{
    std::array<char16_t, 256> folded;
    if (text.size() > qsizetype(folded.size()) || !isAsciiText(text))
        return qHash(caseFolded(text));
    std::transform(text.begin(), text.end(), folded.begin(), [](QChar c) { return asciiFolded(c.unicode()); });
    return qHash(QStringView(folded.data(), text.size()));
}

// Characters, each once, with spaces between them, as UTF-8.
std::string spaced(const QString &characters)
{
    QString text;
    for (qsizetype at = 0; at < characters.size(); ++at) {
        if (!text.isEmpty())
            text += u' ';
        text += characters[at];
        if (characters[at].isHighSurrogate() && at + 1 < characters.size())
            text += characters[++at];
    }
    return text.toStdString();
}

QString charactersOutsideUcs2(const QString &name)
{
    QString found;
    for (qsizetype at = 0; at < name.size(); ++at) {
        if (!name[at].isSurrogate())
            continue;
        const qsizetype size = name[at].isHighSurrogate() && at + 1 < name.size() ? 2 : 1;
        if (!found.contains(name.mid(at, size)))
            found += name.mid(at, size);
        at += size - 1;
    }
    return found;
}

// Why the disc holds no such entry.
std::string leftOutDetail(const DiscTarget &target, platform::EntryType type)
{
    const bool link = type == platform::EntryType::Link;
    if (target.isoLevel != 0 || target.writers != 0b11)
        return link ? "a symbolic link, which the disc cannot hold" : "a FIFO, socket or device, which the disc cannot hold";
    return link ? "a symbolic link, which both programs leave out" : "a FIFO, socket or device, which xorriso leaves out";
}

// The others of a clash group, at most three of them named: "b/c/d and 8188 others". The
// members from skipFrom to skipTo are the one reported, or those it is one with.
std::string othersOf(const std::vector<std::string_view> &group, std::size_t skipFrom, std::size_t skipTo)
{
    constexpr std::size_t named = 3;
    std::string others;
    std::size_t listed = 0;
    for (std::size_t i = 0; i < group.size() && listed < named; ++i) {
        if (i == skipFrom)
            i = skipTo;
        if (i >= group.size())
            break;
        if (!others.empty())
            others += '/';
        others += group[i];
        ++listed;
    }
    const std::size_t rest = group.size() - (skipTo - skipFrom) - listed;
    if (rest > 0)
        others += " and " + std::to_string(rest) + (rest == 1 ? " other" : " others");
    return others;
}
}

struct NameRules::Share
{
    std::vector<Finding> findings;
    // Their names and details, in large blocks that go only with the check, so that a
    // finding costs no allocation of its own.
    std::pmr::monotonic_buffer_resource kept;
    QString decoded; // the name being checked
    // For each program, the names it changes, by the hash of their disc key, and those it
    // refuses the image for.
    std::array<std::vector<Hashed>, discWriterCount> changed;
    std::array<std::vector<std::uint32_t>, discWriterCount> refused;

    std::string_view keep(std::string_view text)
    {
        if (text.empty())
            return {};
        char *const copy = static_cast<char *>(kept.allocate(text.size(), 1));
        std::copy(text.begin(), text.end(), copy);
        return {copy, text.size()};
    }
    void add(const FolderRef &folder, std::string_view keptName, FindingKind kind, int length = -1,
             std::string_view detail = {})
    {
        findings.push_back({folder, keptName, kind, length, keep(detail)});
    }
};

NameRules::NameRules(const CheckRules &rules, std::atomic<std::uint64_t> &found)
    : rules(rules), current(rules.target), found(found), own(std::make_unique<Share>())
{
}

NameRules::~NameRules() = default;

void NameRules::takeFindings(std::vector<Finding> &all)
{
    const auto moveFrom = [&](Share &share) {
        all.insert(all.end(), std::make_move_iterator(share.findings.begin()),
                   std::make_move_iterator(share.findings.end()));
        share.findings = {};
    };
    moveFrom(*own);
    for (const std::unique_ptr<Share> &share : helped)
        moveFrom(*share);
}

QString NameRules::clashKey(std::string_view name) const
{
    if (current->caseRule == DiscTarget::CaseRule::Exact)
        return distinctName(name);
    return current->windowsNames ? caseKey(*current, displayName(name)) : foldedName(name);
}

std::uint64_t NameRules::hashOf(const QString &text) const
{
    return current->caseRule == DiscTarget::CaseRule::Exact ? qHash(text) : foldedHash(text);
}

std::optional<QString> NameRules::keyOf(const FolderEntries &entries, std::uint32_t entry, Key key) const
{
    const std::string_view name = entries.name(entry);
    if (key == Key::Folded)
        return clashKey(name);
    if (current->windowsNames)
        return caseKey(*current, withoutTrailingDotsAndBlanks(displayName(name)));
    const std::optional<QString> written
        = writtenName(*current, DiscWriter(int(key) - 1), name, entries.isFolder(entry));
    if (!written)
        return std::nullopt;
    return current->caseRule == DiscTarget::CaseRule::Exact ? *written : caseFolded(*written);
}

void NameRules::checkWindowsEntries(Share &share, const FolderRef &folder, FolderEntries &entries,
                                    std::size_t from, std::size_t to)
{
    const DiscTarget &target = *current;
    const PathMeasure above = folder->measure;
    const bool top = folder->depth == 0;
    QString &decoded = share.decoded;
    for (std::size_t entry = from; entry < to; ++entry) {
        const std::string_view name = entries.name(entry);
        const bool ascii = decodeInto(decoded, name);
        const bool isFolder = entries.isFolder(entry);
        const auto units = std::uint32_t(decoded.size());
        const WindowsNameFit fit = windowsNameFit(target, decoded);
        const bool undecodable = !ascii && !isUtf8(name);

        foldedHashes[entry] = qHash(caseKey(target, decoded));
        // A name that ends in dots or blanks is taken for its twin without them.
        if (fit.trailing)
            share.changed[0].emplace_back(qHash(caseKey(target, withoutTrailingDotsAndBlanks(decoded))), std::uint32_t(entry));
        const std::uint32_t pathUnits = top ? units : above.units + 1 + units;
        // What a Joliet target measured of the folder stays.
        if (isFolder)
            entries.measure(entry).units = pathUnits;

        const bool longName = rules.limit ? int(units) >= *rules.limit : fit.tooLong;
        // As on a disc, only the first entry of a branch too long is reported.
        const bool longPath = rules.paths
            ? qint64(pathUnits) >= rules.limit.value_or(defaultNameLimit)
            : !canHoldPathUnits(target, pathUnits) && (top || canHoldPathUnits(target, above.units));
        const platform::EntryType type = isFolder ? platform::EntryType::Folder : entries.type(entry);
        const bool leftOut = type == platform::EntryType::Link || type == platform::EntryType::Other;

        if (longName || longPath || leftOut || !fit.fits() || undecodable) {
            const std::string_view keptName = share.keep(name);
            if (longName)
                share.add(folder, keptName, FindingKind::LongName, int(units));
            if (longPath)
                share.add(folder, keptName, FindingKind::LongPath, int(pathUnits));
            if (leftOut)
                share.add(folder, keptName, FindingKind::LeftOut, -1,
                          type == platform::EntryType::Link ? "a symbolic link, which the volume cannot hold"
                                                            : "a FIFO, socket or device, which the volume cannot hold");
            if (fit.refused)
                share.add(folder, keptName, FindingKind::BadCharacter, -1, spaced(refusedCharacters(decoded)));
            if (fit.reserved)
                share.add(folder, keptName, FindingKind::ReservedName, -1,
                          withoutTrailingDotsAndBlanks(QStringView(decoded).left(decoded.indexOf(u'.')))
                              .toString().toUpper().toStdString());
            if (fit.trailing)
                share.add(folder, keptName, FindingKind::TrailingDot, -1, decoded.endsWith(u'.') ? "a dot" : "a blank");
            if (fit.outsideUcs2)
                share.add(folder, keptName, FindingKind::NotUcs2, -1, spaced(charactersOutsideUcs2(decoded)));
            if (undecodable)
                share.add(folder, keptName, FindingKind::Undecodable, -1, decoded.toStdString());
        }
    }
}

void NameRules::checkEntries(Share &share, const FolderRef &folder, FolderEntries &entries, std::size_t from,
                             std::size_t to)
{
    const DiscTarget &target = *current;
    if (target.windowsNames)
        return checkWindowsEntries(share, folder, entries, from, to);
    const PathMeasure above = folder->measure;
    const bool top = folder->depth == 0;
    const int depth = folder->depth + 1;
    QString &decoded = share.decoded;
    for (std::size_t entry = from; entry < to; ++entry) {
        const std::string_view name = entries.name(entry);
        const bool ascii = decodeInto(decoded, name);
        const bool isFolder = entries.isFolder(entry);
        // Level 4 counts the bytes, and keeps them whether UTF-8 or not.
        const bool bytes = target.lengthIn == DiscTarget::Length::Bytes;
        const auto units = std::uint32_t(bytes ? name.size() : std::size_t(nameLength(target, decoded)));
        NameFit fit = nameFit(target, decoded, isFolder);
        fit.tooLong = fit.tooLong || (bytes && int(units) > target.nameLimit);
        const bool undecodable = !ascii && !bytes && !isUtf8(name);

        foldedHashes[entry] = hashOf(decoded);
        // What the programs write where it may not be the name itself; a path is as long as
        // xorriso, which sets the limit, writes its names.
        std::uint32_t writtenUnits = units;
        if (!fit.fits() || undecodable) {
            for (int writer = 0; writer < discWriterCount; ++writer) {
                if (!writes(target, DiscWriter(writer)))
                    continue;
                const std::optional<QString> written = writtenName(target, DiscWriter(writer), name, isFolder);
                if (!written)
                    share.refused[size_t(writer)].push_back(std::uint32_t(entry));
                else if (undecodable || *written != decoded)
                    share.changed[size_t(writer)].emplace_back(hashOf(*written), std::uint32_t(entry));
                if (written && DiscWriter(writer) == DiscWriter::Xorriso)
                    writtenUnits = std::uint32_t(written->size());
            }
        }
        const std::uint32_t pathUnits = top ? units : above.units + 1 + units;
        // Only the Joliet targets measure paths as they are written.
        const bool measured = std::size_t(target.id) < above.discUnits.size();
        const std::uint32_t aboveDisc = measured ? above.discUnits[target.id] : 0;
        const std::uint32_t discUnits = top ? writtenUnits : aboveDisc + 1 + writtenUnits;
        // What the other targets measured of the folder stays.
        if (isFolder) {
            entries.measure(entry).units = pathUnits;
            if (measured)
                entries.measure(entry).discUnits[target.id] = discUnits;
        }

        const bool longName = rules.limit ? int(units) >= *rules.limit : fit.tooLong;
        // A path the target cannot hold is left out with everything in it: its first entry
        // says so. Any limit of 0 or less makes every path long.
        const bool longPath = rules.paths
            ? qint64(pathUnits) >= rules.limit.value_or(defaultNameLimit)
            : !canHoldPathLength(target, discUnits, depth) && canHoldPathLength(target, aboveDisc, depth - 1);
        const bool tooDeep = depth - 1 == target.depthLimit;
        const platform::EntryType type = isFolder ? platform::EntryType::Folder : entries.type(entry);
        const bool leftOut = type == platform::EntryType::Link || type == platform::EntryType::Other;

        if (longName || longPath || tooDeep || leftOut || !fit.fits() || undecodable) {
            const std::string_view keptName = share.keep(name);
            if (longName)
                share.add(folder, keptName, FindingKind::LongName, int(units));
            if (longPath)
                share.add(folder, keptName, FindingKind::LongPath, int(rules.paths ? pathUnits : discUnits));
            if (tooDeep)
                share.add(folder, keptName, FindingKind::TooDeep, depth);
            if (leftOut)
                share.add(folder, keptName, FindingKind::LeftOut, -1, leftOutDetail(target, type));
            if (fit.mapped)
                share.add(folder, keptName, FindingKind::BadCharacter, -1,
                          target.isoLevel ? isoRefusedCharacters(decoded).toStdString()
                                          : spaced(mappedCharacters(decoded)));
            if (fit.trailingDot)
                share.add(folder, keptName, FindingKind::TrailingDot, -1, "a dot");
            if (fit.outsideUcs2)
                share.add(folder, keptName, FindingKind::NotUcs2, -1, spaced(charactersOutsideUcs2(decoded)));
            if (undecodable)
                share.add(folder, keptName, FindingKind::Undecodable, -1, decoded.toStdString());
        }
    }
}

void NameRules::visitFor(const FolderRef &folder, FolderEntries &entries)
{
    const std::size_t before = own->findings.size();
    foldedHashes.resize(entries.size());
    // The names of a large folder are shared out over threads once it is read.
    constexpr std::size_t namesAThread = 1 << 16;
    const std::size_t threads = std::clamp<std::size_t>(entries.size() / namesAThread, 1, std::size_t(rules.jobs));
    std::vector<std::unique_ptr<Share>> shares;
    std::vector<std::thread> helpers;
    for (std::size_t part = 1; part < threads; ++part) {
        shares.push_back(std::make_unique<Share>());
        helpers.emplace_back(&NameRules::checkEntries, this, std::ref(*shares.back()), std::cref(folder),
                             std::ref(entries), entries.size() * part / threads, entries.size() * (part + 1) / threads);
    }
    checkEntries(*own, folder, entries, 0, entries.size() / threads);
    for (std::size_t part = 0; part < helpers.size(); ++part) {
        helpers[part].join();
        for (int writer = 0; writer < discWriterCount; ++writer) {
            std::vector<Hashed> &changed = own->changed[size_t(writer)];
            std::vector<std::uint32_t> &refused = own->refused[size_t(writer)];
            changed.insert(changed.end(), shares[part]->changed[size_t(writer)].begin(),
                           shares[part]->changed[size_t(writer)].end());
            refused.insert(refused.end(), shares[part]->refused[size_t(writer)].begin(),
                           shares[part]->refused[size_t(writer)].end());
            shares[part]->changed[size_t(writer)] = {};
            shares[part]->refused[size_t(writer)] = {};
        }
        // Kept with the folder's other findings; their names and details stay in the share.
        own->findings.insert(own->findings.end(), std::make_move_iterator(shares[part]->findings.begin()),
                             std::make_move_iterator(shares[part]->findings.end()));
        shares[part]->findings = {};
        helped.push_back(std::move(shares[part]));
    }
    checkClashes(folder, entries);
    foldedHashes.clear();
    found += own->findings.size() - before;
}

void NameRules::visit(const FolderRef &folder, FolderEntries &entries)
{
    if (rules.targets.size() < 2) {
        visitFor(folder, entries);
        return;
    }
    // The folder is checked for each target in turn; a finding that several targets make
    // alike is one, which names them.
    const std::size_t before = own->findings.size();
    std::vector<std::size_t> ofTarget;
    for (std::size_t t = 0; t < rules.targets.size(); ++t) {
        current = rules.targets[t];
        visitFor(folder, entries);
        ofTarget.resize(own->findings.size() - before, t);
    }
    current = rules.targets.front();
    std::vector<Finding> made(std::make_move_iterator(own->findings.begin() + std::ptrdiff_t(before)),
                              std::make_move_iterator(own->findings.end()));
    own->findings.resize(before);
    std::vector<std::size_t> order(made.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto key = [&](std::size_t i) {
        return std::tie(made[i].name, made[i].kind, made[i].length, made[i].detail);
    };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
    for (std::size_t from = 0; from < order.size();) {
        std::size_t to = from + 1;
        while (to < order.size() && key(order[to]) == key(order[from]))
            ++to;
        std::vector<bool> concerns(rules.targets.size());
        for (std::size_t m = from; m < to; ++m)
            concerns[ofTarget[order[m]]] = true;
        std::string detail;
        for (std::size_t t = 0; t < concerns.size(); ++t) {
            if (concerns[t])
                detail += (detail.empty() ? "" : ",") + rules.targets[t]->name.toString().toStdString();
        }
        Finding finding = made[order[from]];
        detail += finding.detail.empty() ? std::string() : ": " + std::string(finding.detail);
        finding.detail = own->keep(detail);
        own->findings.push_back(finding);
        from = to;
    }
    found -= made.size() - (own->findings.size() - before);
}

void NameRules::unreadable(const FolderRef &folder, std::string_view problem)
{
    own->add(folder, {}, FindingKind::Unreadable, -1, problem);
    ++found;
}

namespace {
// A set of hashes that may tell of a hash it does not hold that it does, but never the other
// way round: sixteen bits a hash, in far less room than the hashes themselves, and a test of
// one bit where a search would read many.
class HashFilter
{
public:
    explicit HashFilter(std::size_t count)
    {
        while (bits < count * 16)
            bits *= 2;
        words.resize(bits / 64);
    }
    // Adds the hash; returns whether its bit was set already.
    bool add(std::uint64_t hash)
    {
        const std::uint64_t bit = place(hash);
        std::uint64_t &word = words[bit / 64];
        const bool held = word & std::uint64_t(1) << bit % 64;
        word |= std::uint64_t(1) << bit % 64;
        return held;
    }
    bool mayHold(std::uint64_t hash) const
    {
        const std::uint64_t bit = place(hash);
        return words[bit / 64] & std::uint64_t(1) << bit % 64;
    }

private:
    std::uint64_t place(std::uint64_t hash) const { return (hash ^ hash >> 29) & (bits - 1); }

    std::size_t bits = 1024;
    std::vector<std::uint64_t> words;
};

// Sorted hashes, each once, with a filter that answers most questions without a search.
class HashSet
{
public:
    explicit HashSet(std::vector<std::uint64_t> &&hashes) : hashes(std::move(hashes)), filter(this->hashes.size())
    {
        std::sort(this->hashes.begin(), this->hashes.end());
        this->hashes.erase(std::unique(this->hashes.begin(), this->hashes.end()), this->hashes.end());
        for (std::uint64_t hash : this->hashes)
            filter.add(hash);
    }
    bool isEmpty() const { return hashes.empty(); }
    bool contains(std::uint64_t hash) const
    {
        return filter.mayHold(hash) && std::binary_search(hashes.begin(), hashes.end(), hash);
    }

private:
    std::vector<std::uint64_t> hashes;
    HashFilter filter;
};

// The hashes that may occur more than once: those that fall on a bit of a filter set already.
HashSet maybeRepeated(const std::vector<std::uint64_t> &hashes)
{
    HashFilter seen(hashes.size());
    std::vector<std::uint64_t> twice;
    for (std::uint64_t hash : hashes) {
        if (seen.add(hash))
            twice.push_back(hash);
    }
    return HashSet(std::move(twice));
}
}

// Calls group() for each set of two or more of the candidates whose keys are equal, with
// their entries sorted by key and name, so that each member names the others in one order.
// A candidate without a key is in no set.
template <typename Group>
void NameRules::forEachGroup(const FolderEntries &entries, Key key, std::vector<Hashed> &candidates,
                             const Group &group) const
{
    std::sort(candidates.begin(), candidates.end());
    std::vector<std::tuple<QString, std::string_view, std::uint32_t>> sameHash;
    for (auto first = candidates.begin(); first != candidates.end();) {
        const auto end = std::find_if(first, candidates.end(), [&](const Hashed &n) { return n.first != first->first; });
        if (end - first > 1) {
            sameHash.clear();
            for (auto n = first; n != end; ++n) {
                if (std::optional<QString> nameKey = keyOf(entries, n->second, key))
                    sameHash.emplace_back(std::move(*nameKey), entries.name(n->second), n->second);
            }
            std::sort(sameHash.begin(), sameHash.end());
            for (auto from = sameHash.begin(); from != sameHash.end();) {
                const auto to = std::find_if(from, sameHash.end(),
                                             [&](const auto &n) { return std::get<0>(n) != std::get<0>(*from); });
                if (to - from > 1) {
                    std::vector<std::uint32_t> members;
                    for (auto m = from; m != to; ++m)
                        members.push_back(std::get<2>(*m));
                    group(members);
                }
                from = to;
            }
        }
        first = end;
    }
}

void NameRules::checkClashes(const FolderRef &folder, const FolderEntries &entries)
{
    // Only the names whose hashes may be repeated may clash.
    const HashSet twice = maybeRepeated(foldedHashes);
    std::vector<Hashed> candidates;
    for (std::size_t entry = 0; entry < foldedHashes.size() && !twice.isEmpty(); ++entry) {
        if (twice.contains(foldedHashes[entry]))
            candidates.emplace_back(foldedHashes[entry], std::uint32_t(entry));
    }
    const auto namesOf = [&](const std::vector<std::uint32_t> &members) {
        std::vector<std::string_view> names;
        for (std::uint32_t member : members)
            names.push_back(entries.name(member));
        return names;
    };
    forEachGroup(entries, Key::Folded, candidates, [&](const std::vector<std::uint32_t> &members) {
        const std::vector<std::string_view> names = namesOf(members);
        for (std::size_t m = 0; m < names.size(); ++m)
            own->add(folder, own->keep(names[m]), FindingKind::Clash, -1, othersOf(names, m, m + 1));
    });
    // Names that a program makes equal, though they differ even when case is ignored; those
    // equal already clash above, and are no others to each other here. Every member is one,
    // the name the program keeps as it is too. Where a program keeps every name, it makes
    // none equal.
    struct MadeEqual
    {
        std::uint32_t entry;
        std::string others;
        int writer;
        bool operator<(const MadeEqual &other) const
        {
            return std::tie(entry, writer) < std::tie(other.entry, other.writer);
        }
    };
    std::vector<MadeEqual> madeEqual;
    for (int writer = 0; writer < discWriterCount; ++writer) {
        std::vector<Hashed> changed = std::exchange(own->changed[size_t(writer)], {});
        const std::vector<std::uint32_t> refused = std::exchange(own->refused[size_t(writer)], {});
        if (changed.empty())
            continue;
        // The names the program keeps are their own disc keys; only those equal to the key
        // of one it changes may be made equal to it.
        std::vector<std::uint64_t> keys;
        std::vector<bool> isChanged(entries.size());
        for (const Hashed &name : changed) {
            keys.push_back(name.first);
            isChanged[name.second] = true;
        }
        for (std::uint32_t entry : refused)
            isChanged[entry] = true;
        const HashSet changedKeys(std::move(keys));
        for (std::size_t entry = 0; entry < foldedHashes.size(); ++entry) {
            if (!isChanged[entry] && changedKeys.contains(foldedHashes[entry]))
                changed.emplace_back(foldedHashes[entry], std::uint32_t(entry));
        }
        // Only the names whose keys' hashes may be repeated may be made equal: the many long
        // names of a large folder, each cut to a key of its own, are not sorted.
        std::vector<std::uint64_t> hashes;
        for (const Hashed &name : changed)
            hashes.push_back(name.first);
        const HashSet repeated = maybeRepeated(hashes);
        changed.erase(std::remove_if(changed.begin(), changed.end(),
                                     [&](const Hashed &name) { return !repeated.contains(name.first); }),
                      changed.end());
        forEachGroup(entries, Key(writer + 1), changed, [&](const std::vector<std::uint32_t> &group) {
            // In runs of names that are equal when case is ignored.
            std::vector<std::pair<QString, std::uint32_t>> byFolded;
            for (std::uint32_t entry : group)
                byFolded.emplace_back(clashKey(entries.name(entry)), entry);
            std::sort(byFolded.begin(), byFolded.end());
            std::vector<std::uint32_t> members;
            for (const auto &member : byFolded)
                members.push_back(member.second);
            const std::vector<std::string_view> names = namesOf(members);
            for (std::size_t from = 0; from < members.size();) {
                std::size_t to = from + 1;
                while (to < members.size() && byFolded[to].first == byFolded[from].first)
                    ++to;
                for (std::size_t m = from; m < to && to - from < members.size(); ++m)
                    madeEqual.push_back({members[m], othersOf(names, from, to), writer});
                from = to;
            }
        });
    }
    // One finding where both programs make a name equal to the same others, or where the
    // target has one program only; else one for each program that does, which it names.
    std::sort(madeEqual.begin(), madeEqual.end());
    for (std::size_t at = 0; at < madeEqual.size(); ++at) {
        const MadeEqual &made = madeEqual[at];
        const std::string_view name = own->keep(entries.name(made.entry));
        const bool bothAlike = at + 1 < madeEqual.size() && madeEqual[at + 1].entry == made.entry
            && madeEqual[at + 1].others == made.others;
        if (bothAlike || current->writers != 0b11) {
            own->add(folder, name, FindingKind::MappedClash, -1, made.others);
            at += bothAlike ? 1 : 0;
        } else {
            own->add(folder, name, FindingKind::MappedClash, -1,
                     std::string(discWriterName(DiscWriter(made.writer))) + ": " + made.others);
        }
    }
}
