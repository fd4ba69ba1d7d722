// SPDX-License-Identifier: MIT
#pragma once
// The parts of the name rules that their sources share: what one thread keeps while it reads
// the names of a folder, and one name as every target reads it.

#include "namerules.h"

#include "core/isonames.h"

#include <array>
#include <initializer_list>
#include <memory_resource>

struct NameRules::Found
{
    std::uint32_t entry; // for a clash: the entry it is found on
    FindingKind kind;
    int length;
    std::string detail;
    std::uint32_t targets; // one bit for each target it concerns, by its place in `targets`
};

struct NameRules::Name
{
    std::uint32_t entry;
    std::string_view bytes;
    const QString &decoded;
    bool ascii;
    bool undecodable; // not UTF-8
    bool isFolder;
    platform::EntryType type;
    std::uint32_t pathUnits; // UTF-16 units of its path inside FOLDER
};

struct NameRules::Share
{
    // Each folder's findings in a row, sorted once the next folder's come, while they are at
    // hand: the output then finds them sorted, in the order in which they lie.
    FindingList findings;
    std::vector<FolderRef> folders; // theirs, kept alive for them, each once in a row
    std::size_t folderFindings = 0; // where the last folder's findings begin
    // Their names and details, in large blocks that go only with the check, so that a
    // finding costs no allocation of its own.
    std::pmr::monotonic_buffer_resource kept;
    // The texts kept last, which a detail mostly is again: the names of one folder have much
    // the same findings.
    std::array<std::string_view, 8> keptLast{};
    std::size_t nextKeptLast = 0;
    QString decoded;            // the name being checked
    bool ascii = true;          // whether every name checked in the folder is plain ASCII
    std::vector<Found> ofEntry; // what the targets find of it
    std::string isoRefused;     // the characters plain ISO 9660 refuses in it, once found
    std::uint32_t isoRefusedOf = ~0u; // the entry they are of
    IsoNameUnits isoWritten;          // what a program writes for it at level 1 or 2
    WindowsNameFit windowsFit;        // what Windows's rules find in it, of any such target
    std::uint32_t windowsFitOf = ~0u; // the entry it is of
    NameFit discFit;                  // what the discs but plain ISO 9660 find in its characters
    std::uint32_t discFitOf = ~0u;    // the entry it is of
    std::vector<std::string> targetsNamed; // for each set of targets, their names
    // For each target and each of its programs, the names it changes, by the hash of their
    // disc key, and those it refuses the image for.
    struct Written
    {
        std::array<std::vector<HashedIndex>, discWriterCount> changed;
        std::array<std::vector<std::uint32_t>, discWriterCount> refused;
        bool writersDiffer = false; // whether any name was written by each program apart
    };
    std::vector<Written> written;

    // Keeps the parts as one text.
    std::string_view keep(std::initializer_list<std::string_view> parts)
    {
        std::size_t size = 0;
        for (std::string_view part : parts)
            size += part.size();
        if (size == 0)
            return {};
        const auto isParts = [&](std::string_view text) {
            for (std::string_view part : parts) {
                if (text.substr(0, part.size()) != part)
                    return false;
                text.remove_prefix(part.size());
            }
            return true;
        };
        for (std::string_view last : keptLast) {
            if (last.size() == size && isParts(last))
                return last;
        }
        char *const copy = static_cast<char *>(kept.allocate(size, 1));
        char *end = copy;
        for (std::string_view part : parts)
            end = std::copy(part.begin(), part.end(), end);
        keptLast[nextKeptLast++ % keptLast.size()] = {copy, size};
        return {copy, size};
    }
    std::string_view keep(std::string_view text) { return keep({text}); }
    // A finding whose detail is kept already.
    void addKept(const FolderRef &folder, std::string_view keptName, FindingKind kind, int length,
                 std::string_view keptDetail)
    {
        if (folders.empty() || folders.back() != folder) {
            findings.sortFrom(folderFindings);
            folderFindings = findings.size();
            folders.push_back(folder);
        }
        findings.push_back({folder.get(), keptName, kind, length, keptDetail});
    }
    void add(const FolderRef &folder, std::string_view keptName, FindingKind kind, int length = -1,
             std::string_view detail = {})
    {
        addKept(folder, keptName, kind, length, keep(detail));
    }
    // A finding of the entry being checked, for the target in that place.
    void note(std::size_t target, FindingKind kind, int length = -1, std::string detail = {})
    {
        ofEntry.push_back({0, kind, length, std::move(detail), 1u << target});
    }
};

// Characters, each once, with spaces between them, as UTF-8.
std::string spaced(const QString &characters);
