// SPDX-License-Identifier: MIT
#pragma once
// What the tree checker finds, and the order in which it is written.

#include "treewalk.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

// In the order in which one path's findings are written.
enum class FindingKind
{
    LongName,
    LongPath,
    TooDeep,
    LeftOut,
    Clash,
    MappedClash,
    BadCharacter,
    ReservedName,
    TrailingDot,
    NotUcs2,
    Undecodable,
    Unreadable,
};
constexpr int findingKindCount = int(FindingKind::Unreadable) + 1; // Unreadable comes last

// The kind as the output names it: "long-name", "long-path", "clash", ...
QString kindName(FindingKind kind);

// One finding. It points to the folder of its entry, whose path is made again when written,
// and to the entry's name and the detail as bytes: the check that found them keeps all three
// as long as it lives, each folder once for all its findings, so that a finding costs the same
// however deep it lies and no count of references is touched for each.
struct Finding
{
    const WalkedFolder *folder; // the folder that holds the entry, or the folder itself
    std::string_view name;      // the entry's name in it; empty for the folder itself
    FindingKind kind;
    int length;                 // the counted length, or -1 where none applies
    std::string_view detail;    // the names it clashes with, the characters, the shown text or
                                // the reason
};

// Findings in blocks of a fixed size, so that adding one never moves those before it, and
// the findings of several checks are taken together by moving their blocks, not copying them.
class FindingList
{
public:
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Finding;
        using difference_type = std::ptrdiff_t;
        using pointer = const Finding *;
        using reference = const Finding &;

        const_iterator(const FindingList &list, std::size_t at) : list(&list), at(at) {}
        reference operator*() const { return (*list)[at]; }
        pointer operator->() const { return &(*list)[at]; }
        const_iterator &operator++()
        {
            ++at;
            return *this;
        }
        bool operator==(const const_iterator &other) const { return at == other.at; }
        bool operator!=(const const_iterator &other) const { return at != other.at; }

    private:
        const FindingList *list;
        std::size_t at;
    };

    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    const Finding &operator[](std::size_t at) const { return blocks[at >> blockBits][at & (blockSize - 1)]; }
    const_iterator begin() const { return {*this, 0}; }
    const_iterator end() const { return {*this, count}; }

    void push_back(const Finding &finding)
    {
        if ((count & (blockSize - 1)) == 0) {
            blocks.emplace_back();
            blocks.back().reserve(blockSize);
        }
        blocks.back().push_back(finding);
        ++count;
    }
    // Moves the other's findings here, in no order, copying at most one block's worth.
    void take(FindingList &&other);
    // Sorts the findings from `first` on as one folder's are written: by name, kind, length
    // and detail.
    void sortFrom(std::size_t first);

private:
    static constexpr int blockBits = 14;
    static constexpr std::size_t blockSize = std::size_t(1) << blockBits;
    std::vector<std::vector<Finding>> blocks; // each full but the last
    std::size_t count = 0;
};

// The findings' places in output order: the FOLDERs in the order given, within each the
// findings by path, byte for byte, and one path's findings by kind, length and detail. The
// same order on every run, whatever the threads did. Sorting a large folder's findings may
// take up to `threads` threads.
std::vector<std::uint32_t> inOutputOrder(const FindingList &findings, int threads);
