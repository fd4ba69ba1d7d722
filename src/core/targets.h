// SPDX-License-Identifier: MIT
#pragma once
// The kinds of disc a folder may be prepared for, as data: how long a name may be, which
// characters the programs that write such a disc replace, how deep folders may nest and how
// long a path may be. Pure text, no file in sight; the window's limit, the tree checker's
// targets and the suggested names all read them here.

#include <QList>
#include <QString>
#include <QStringView>

#include <limits>

// The length of a Joliet name: the limit the window starts with, and the checker's --paths
// counts paths against by default.
constexpr int defaultNameLimit = 64;

struct DiscTarget
{
    enum Id
    {
        Joliet,     // Joliet as its description has it: names of up to 64 units
        JolietLong, // the longer names and paths that genisoimage and xorriso write with
                    // -joliet-long
    };
    Id id;
    // As the command line names it: "joliet", "joliet-long".
    QStringView name;
    // The most UTF-16 units a name may have on the disc; a longer one is cut.
    int nameLimit;
    // Joliet records UCS-2: a character outside the Basic Multilingual Plane (a surrogate
    // pair in UTF-16) cannot be recorded.
    bool ucs2Only;
    // The most names a path inside the disc may have ("a/b/c" has 3). The ISO 9660 hierarchy
    // that the Joliet tree follows has eight levels, its root and the files of the deepest
    // folders counted; genisoimage leaves out whatever lies deeper.
    int depthLimit;
    // The most UTF-16 units a path inside the disc may have, its separators counted and the
    // leading one not ("a/b" has 3); noPathLimit where the programs set none.
    int pathLimit;
};
constexpr int noPathLimit = std::numeric_limits<int>::max();

// Every target, the default (Joliet) first.
const QList<DiscTarget> &discTargets();
// The target of that name, or nothing.
const DiscTarget *discTarget(QStringView name);
// The target of that id.
const DiscTarget &discTarget(DiscTarget::Id id);

// Whether the programs that write a Joliet disc replace this character (with "_"):
// U+0000 to U+001F, U+007F and * / : ; ? and backslash. The unit of a surrogate pair is none
// of them; see isOutsideUcs2().
bool isMappedCharacter(QChar c);
// Whether the name holds a character that isMappedCharacter() says is replaced.
bool holdsMappedCharacter(QStringView name);
// The mapped characters of a name, each once, in the order they first appear.
QString mappedCharacters(QStringView name);
// Whether the name holds a character outside the Basic Multilingual Plane (or a lone
// surrogate unit), which UCS-2 cannot record.
bool holdsCharacterOutsideUcs2(QStringView name);

// What keeps a name from a disc of this target as it stands, found in one pass.
struct NameFit
{
    bool tooLong = false;     // more units than the name limit
    bool mapped = false;      // holds a character that isMappedCharacter() says is replaced
    bool outsideUcs2 = false; // holds a character outside UCS-2, where the target records UCS-2 only
    bool fits() const { return !tooLong && !mapped && !outsideUcs2; }
};
NameFit nameFit(const DiscTarget &target, QStringView name);

// What the name becomes on a disc of this target: each mapped character and each character
// outside UCS-2 (both units of its pair) replaced by one "_", then cut to the name limit.
QString discName(const DiscTarget &target, QStringView name);
// Whether the target can hold the name as it stands, so that discName() leaves it unchanged:
// no longer than the name limit, without mapped characters and, where the target records
// UCS-2 only, without characters outside it. An empty name, "." and ".." are no names at all.
bool canHoldName(const DiscTarget &target, QStringView name);

// Whether an entry whose path inside the disc has this many names can be recorded.
bool canHoldDepth(const DiscTarget &target, int names);
// Whether a path inside the disc of this many UTF-16 units can be recorded.
bool canHoldPathLength(const DiscTarget &target, qsizetype units);
