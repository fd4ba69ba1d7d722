// SPDX-License-Identifier: MIT
#include "foldedhash.h"

#include "names.h"

#include <QHashFunctions>

#include <array>

namespace {
// A copy with the letters lowered on the stack, for keys as long as names mostly are.
constexpr qsizetype onStack = 256;

// Needs a size of at most onStack. Bytes and UTF-16 units are both widened to char16_t before
// hashing, so an ASCII name hashes alike from either; only the units written are read.
template <typename Unit> std::uint64_t hashLowered(const Unit *units, qsizetype size)
{
    std::array<char16_t, onStack> lowered;
    std::transform(units, units + size, lowered.begin(), [](Unit c) { return asciiFolded(char16_t(c)); });
    return qHash(QStringView(lowered.data(), size));
}
}

std::uint64_t hashOfFolded(QStringView folded)
{
    if (folded.size() <= onStack)
        return hashLowered(folded.utf16(), folded.size());
    QString lowered = folded.toString();
    for (QChar &c : lowered)
        c = QChar(asciiFolded(c.unicode()));
    return qHash(lowered);
}

std::uint64_t foldedHash(const QString &name)
{
    // Text beyond ASCII needs the full case folding, which may change its length.
    if (name.size() <= onStack && isAsciiText(name))
        return hashLowered(name.utf16(), name.size());
    return hashOfFolded(caseFolded(name));
}

std::uint64_t asciiFoldedHash(std::string_view bytes)
{
    // Read as unsigned, a byte from 0x80 up keeps its value instead of being sign-extended,
    // matching fromLatin1() below.
    if (qsizetype(bytes.size()) <= onStack)
        return hashLowered(reinterpret_cast<const unsigned char *>(bytes.data()), qsizetype(bytes.size()));
    return hashOfFolded(QString::fromLatin1(bytes.data(), qsizetype(bytes.size())));
}

HashFilter::HashFilter(std::size_t count)
{
    // Doubling keeps the size a power of two, which the mask in place() needs: 100 hashes ask for
    // 1600 bits and get 2048, in 32 words.
    while (bits < count * 16)
        bits *= 2;
    words.resize(bits / 64);
}

bool HashFilter::add(std::uint64_t hash)
{
    const std::uint64_t bit = place(hash);
    std::uint64_t &word = words[bit / 64];
    const bool held = word & std::uint64_t(1) << bit % 64;
    word |= std::uint64_t(1) << bit % 64;
    return held;
}

bool HashFilter::mayHold(std::uint64_t hash) const
{
    const std::uint64_t bit = place(hash);
    return words[bit / 64] & std::uint64_t(1) << bit % 64;
}

// The filter is sized from the member, already filled because it is declared first; repeats still
// count here.
HashSet::HashSet(std::vector<std::uint64_t> &&sorted) : hashes(std::move(sorted)), filter(hashes.size())
{
    std::sort(hashes.begin(), hashes.end());
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    for (std::uint64_t hash : hashes)
        filter.add(hash);
}

bool HashSet::contains(std::uint64_t hash) const
{
    // A bit shared by different hashes only costs a search, which settles the answer.
    return filter.mayHold(hash) && std::binary_search(hashes.begin(), hashes.end(), hash);
}

HashSet maybeRepeated(const std::vector<std::uint64_t> &hashes)
{
    HashFilter seen(hashes.size());
    std::vector<std::uint64_t> twice;
    for (std::uint64_t hash : hashes) {
        // A repeated hash finds its own bit set the second time, so none is missed; a single one
        // may be listed when another hash shares its bit.
        if (seen.add(hash))
            twice.push_back(hash);
    }
    return HashSet(std::move(twice));
}
