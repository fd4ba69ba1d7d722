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
#include <optional>
#include <string_view>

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
    // The most bytes a path of the disc's Joliet tree may take as xorriso counts them, which
    // leaves out any entry whose path takes more: one for the root and, for each name, one
    // and two for each UTF-16 unit it has on the disc; noPathLimit where the programs set
    // none. genisoimage sets none at all.
    int pathBytes;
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
// Whether a path inside the disc of this many names and this many UTF-16 units, its names as
// long as the disc writes them and a unit for each separator between them ("a/b" has 3), can
// be recorded: up to 119 units for one or two names, 120 for three or four, 121 for five or
// six, 122 for seven.
bool canHoldPathLength(const DiscTarget &target, qsizetype units, int names);
// The most UTF-16 units, counted as canHoldPathLength() counts them, that a path of this many
// names can have on a disc of the target; noPathLimit where the target sets none.
int mostPathUnits(const DiscTarget &target, int names);

// The programs that write a Joliet disc; they differ in what they make of some names.
enum class DiscWriter
{
    Genisoimage,
    Xorriso,
};
constexpr int discWriterCount = 2;
constexpr const char *discWriterName(DiscWriter writer)
{
    return writer == DiscWriter::Genisoimage ? "genisoimage" : "xorriso";
}

// The name that a program writes on a disc of the target for an entry's name, given as its
// bytes, UTF-8 or not; nothing where the program refuses the whole image for it.
// genisoimage writes "_" for each mapped character and cuts the name at its first character
// outside UCS-2 (and refuses the image where that is the first character) and before an
// unfinished sequence at its end; it refuses the image for any other byte that is not UTF-8;
// then it cuts the name to the length.
// xorriso writes "_" for each mapped character but U+007F, for each character outside UCS-2
// and for each byte that is not UTF-8; then it cuts a folder's name to the length, and a
// file's name whose part before the last dot and extension together are longer, keeping the
// dot and at least 3 units of the extension.
std::optional<QString> writtenName(const DiscTarget &target, DiscWriter writer, std::string_view name, bool folder);
