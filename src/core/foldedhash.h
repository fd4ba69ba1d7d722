// SPDX-License-Identifier: MIT
#pragma once
// Names grouped by a hash of their folded form, for the tree checker's clashes and the plan's
// suggestions alike: a folder of a million names is sorted by hash, and only the few names of
// one hash are compared as text.

#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

// The hash of a key as it is, with the letters A to Z taken as a to z: the hash of a name's
// folded form (caseFolded()), of an upcased key, or of a plain ASCII name's bytes, which are
// equal where the forms are.
std::uint64_t hashOfFolded(QStringView folded);
// The hash of the name's folded form, the same as hashOfFolded(caseFolded(name)); a plain ASCII
// name's is found from its units, with no text built.
std::uint64_t foldedHash(const QString &name);
// The same for a plain ASCII name given as its bytes.
std::uint64_t asciiFoldedHash(std::string_view bytes);

// A set of hashes that may tell of a hash it does not hold that it does, but never the other
// way round: sixteen bits a hash, in far less room than the hashes themselves, and a test of
// one bit where a search would read many.
class HashFilter
{
public:
    explicit HashFilter(std::size_t count);
    // Adds the hash; returns whether its bit was set already.
    bool add(std::uint64_t hash);
    bool mayHold(std::uint64_t hash) const;

private:
    std::uint64_t place(std::uint64_t hash) const { return (hash ^ hash >> 29) & (bits - 1); }

    std::size_t bits = 1024;
    std::vector<std::uint64_t> words;
};

// Sorted hashes, each once, with a filter that answers most questions without a search.
class HashSet
{
public:
    explicit HashSet(std::vector<std::uint64_t> &&hashes);
    bool isEmpty() const { return hashes.empty(); }
    bool contains(std::uint64_t hash) const;

private:
    std::vector<std::uint64_t> hashes;
    HashFilter filter;
};

// The hashes that may occur more than once: those that fall on a bit of a filter set already.
HashSet maybeRepeated(const std::vector<std::uint64_t> &hashes);

// A name's hash and its place in its folder.
using HashedIndex = std::pair<std::uint64_t, std::uint32_t>;

// Sorts the names by hash and calls `run` with each run of two or more that share one, as a
// pair of iterators, in the order of their places.
template <typename Run> void forEachSharedHash(std::vector<HashedIndex> &names, const Run &run)
{
    std::sort(names.begin(), names.end());
    for (auto first = names.begin(); first != names.end();) {
        const auto end = std::find_if(first, names.end(), [&](const HashedIndex &n) { return n.first != first->first; });
        if (end - first > 1)
            run(first, end);
        first = end;
    }
}
