// SPDX-License-Identifier: MIT
#pragma once
// The kinds of disc or volume a folder may be prepared for, as data: how long a name may be,
// which characters the programs that write such a medium replace or refuse, how deep folders
// may nest and how long a path may be. Pure text, no file in sight; the window's limit, the tree checker's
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
        Fat32,      // a FAT32 volume's long names, as mtools writes them and Windows reads them
        Windows,    // what Windows itself accepts on NTFS
        Exfat,      // an exFAT volume, as its FUSE driver and Windows read it
        Iso9660,    // plain ISO 9660 of level 1: names of 8.3, as old players read them
        Iso9660Long, // ISO 9660 of levels 2 and 3: names of 31 characters
        Iso9660v2,  // ISO 9660:1999 (level 4): names of 207 bytes, kept as they are
        Udf,        // the UDF tree that genisoimage -udf writes
    };
    Id id;
    // As the command line names it: "joliet", "joliet-long", "fat32", "windows", "exfat",
    // "iso9660", "iso9660-2", "iso9660-1999", "udf".
    QStringView name;
    // The most UTF-16 units a name may have on the disc (bytes where lengthIn says so); a
    // longer one is cut.
    int nameLimit;
    // Joliet records UCS-2: a character outside the Basic Multilingual Plane (a surrogate
    // pair in UTF-16) cannot be recorded. mtools drops such a character from a long name.
    bool ucs2Only;
    // The most names a path inside the disc may have ("a/b/c" has 3), or noDepthLimit. The
    // ISO 9660 hierarchy that the Joliet tree follows has eight levels, its root and the files
    // of the deepest folders counted; genisoimage leaves out whatever lies deeper.
    int depthLimit;
    // The most bytes a path of the disc's Joliet tree may take as xorriso counts them, which
    // leaves out any entry whose path takes more: one for the root and, for each name, one
    // and two for each UTF-16 unit it has on the disc; noPathLimit where the programs set
    // none. genisoimage sets none at all.
    int pathBytes;
    // The most UTF-16 units a path inside a volume may have, its separators counted, or
    // noPathLimit: Explorer takes 259 with the drive ("C:\\") before it.
    int pathUnits;
    // Whether names follow the rules of Windows's volumes in place of a disc's (see
    // windowsNameFit()): characters refused, not replaced; device names reserved; dots and
    // blanks at the end dropped.
    bool windowsNames;
    // Which names are one, case ignored (see caseKey()): by full Unicode folding, as on a
    // disc; by Windows's upcase table; or, as mtools compares the long names of FAT, where
    // either the simple uppercase or the simple lowercase mappings make them equal, so that
    // the Kelvin sign is one with "K" and "İ" with "i".
    // Exact: names that differ at all stay apart, as on a disc whose programs keep case.
    enum class CaseRule
    {
        Folded,
        Upcase,
        UpcaseOrLowercase,
        Exact,
    };
    CaseRule caseRule;
    // The units that the upcase table keeps as they are, though they have an uppercase: the
    // table that mkfs.exfat writes keeps the dotless "ı" and the title-case "ǅ".
    QStringView upcaseKeeps = {};
    // The level of the ISO 9660 names that the disc records, and nothing else: 1 (8.3 names of
    // A-Z, 0-9 and "_"), 2 (31 characters of them) or 4 (207 bytes of anything); 0 for a disc
    // whose names are Joliet's or UDF's, or a volume.
    int isoLevel = 0;
    // What nameLimit counts: UTF-16 units; the name's bytes, as the file system gives them
    // (kept as they are, UTF-8 or not); or the units of a UDF d-string of 255 bytes, which
    // holds 254 characters of one byte where every one is Latin-1, else 127 of two.
    enum class Length
    {
        Units,
        Bytes,
        DString,
    };
    Length lengthIn = Length::Units;
    // The programs that write such a disc, one bit for each DiscWriter; none for a volume.
    unsigned writers = 0b11;
    // For targets given together ("fat32,windows"), each of them: a name is held where every
    // one holds it. The fields above are then the narrowest of theirs.
    QList<const DiscTarget *> members = {};
};
constexpr int noPathLimit = std::numeric_limits<int>::max();
constexpr int noDepthLimit = std::numeric_limits<int>::max();

// Every target, the default (Joliet) first.
const QList<DiscTarget> &discTargets();
// The target of that name, or nothing. Names with commas between ("fat32,windows") name the
// targets together, one for all that every call with those names gives.
const DiscTarget *discTarget(QStringView name);
// The most UTF-16 units that a name the target holds may have, whatever its characters: the
// name limit, or as many as fit in its bytes or its d-string.
int unitsHeld(const DiscTarget &target);
// Whether the target records the character as it is, where a name holds it.
bool recordsCharacter(const DiscTarget &target, char32_t c);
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

// Whether Windows refuses this character in a name: U+0000 to U+001F and " * / : < > ? \ |.
bool isRefusedOnWindows(QChar c);
// The refused characters of a name, each once, in the order they first appear.
QString refusedCharacters(QStringView name);
// Whether the name is one of the devices Windows keeps for itself, whatever its case and with
// any extension: CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 ("con.txt", "Nul.tar.gz",
// "COM1 .x"). "COM0", "LPT10" and "CONIN$" are plain names.
bool isReservedDeviceName(QStringView name);
// Whether the name ends in a dot or a blank, which Windows drops.
bool endsInDotOrBlank(QStringView name);
// The name without the dots and blanks at its end, as Windows records it.
QStringView withoutTrailingDotsAndBlanks(QStringView name);

// The form in which the target takes names for one, for a target with windowsNames: each
// UTF-16 unit by its simple uppercase mapping, one unit for one, as the upcase tables of NTFS
// and exFAT map them (so "Straße" and "STRASSE" stay two names, and neither the Kelvin sign
// and "K" nor "İ" and "i" are one), but for the units the target's table keeps; where either
// mapping makes names equal, then lowercased as well.
QString caseKey(const DiscTarget &target, QStringView name);

// The form in which a plan takes names for one on the target, or on any of the targets given
// together: full case folding, after the upcase table of each volume with windowsNames among
// them, so that no two names that any of them takes for one differ in it ("ı" and "i" are one
// on Windows, "İ" and "i" on FAT32, as full folding alone does not have them).
QString planKey(const DiscTarget &target, const QString &name);

// What keeps a name from a volume whose target has windowsNames, found in one pass.
struct WindowsNameFit
{
    bool tooLong = false;
    bool refused = false;  // holds a character that isRefusedOnWindows()
    bool reserved = false; // isReservedDeviceName()
    bool trailing = false; // endsInDotOrBlank()
    bool outsideUcs2 = false; // holds a character outside UCS-2, where the target records UCS-2 only
    bool fits() const { return !tooLong && !refused && !reserved && !trailing && !outsideUcs2; }
};
WindowsNameFit windowsNameFit(const DiscTarget &target, QStringView name);
// The same, from what every volume with Windows's rules finds alike in the name (its
// characters, a device name and its end, as windowsCharacterFit() gives them), so that a name
// checked for several such targets is read through once.
WindowsNameFit windowsNameFit(const DiscTarget &target, QStringView name, WindowsNameFit alike);
// What windowsNameFit() finds in the name whatever the target: all but tooLong and outsideUcs2.
WindowsNameFit windowsCharacterFit(QStringView name);

// What keeps a name from a disc of this target as it stands, found in one pass.
struct NameFit
{
    bool tooLong = false;     // longer than the name limit
    bool mapped = false;      // holds a character that the programs replace (see
                              // isMappedCharacter(), and isIsoCharacter() for plain ISO 9660)
    bool outsideUcs2 = false; // holds a character outside UCS-2, where the target records UCS-2 only
    bool trailingDot = false; // ends in a dot, which plain ISO 9660 does not keep
    bool fits() const { return !tooLong && !mapped && !outsideUcs2 && !trailingDot; }
};
// A folder's name may be held where a file's is not: see isoNameFit().
NameFit nameFit(const DiscTarget &target, QStringView name, bool folder = false);
// The same for a target of no plain ISO 9660 level 1 or 2, from what every such target finds
// alike in the name's characters (as discCharacterFit() gives them), so that a name checked
// for several is read through once.
NameFit nameFit(const DiscTarget &target, QStringView name, NameFit characters);
// What nameFit() finds in the name's characters on such a target: whether it holds a mapped
// character, and, as outsideUcs2, whether it holds one outside UCS-2 at all.
NameFit discCharacterFit(QStringView name);

// The length of the name as the target counts it against nameLimit: UTF-16 units, bytes of
// UTF-8 (for a name given as text) or units of a d-string, where two count for each unit of a
// name that is not all Latin-1.
int nameLength(const DiscTarget &target, QStringView name);

// What the name becomes on a disc of this target: each mapped character and each character
// outside UCS-2 (both units of its pair) replaced by one "_", then cut to the name limit.
QString discName(const DiscTarget &target, QStringView name);
// Whether the target can hold the name as it stands, so that discName() leaves it unchanged:
// no longer than the name limit, without mapped characters and, where the target records
// UCS-2 only, without characters outside it; where it has windowsNames, as windowsNameFit()
// says. An empty name, "." and ".." are no names at all.
bool canHoldName(const DiscTarget &target, QStringView name, bool folder = false);

// Whether a path inside a volume of this many UTF-16 units, separators counted, can be used.
bool canHoldPathUnits(const DiscTarget &target, qsizetype units);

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

// The programs that write a disc; they differ in what they make of some names.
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
// Whether the program is one of those that write discs of the target.
constexpr bool writes(const DiscTarget &target, DiscWriter writer)
{
    return target.writers & (1u << int(writer));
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
// On a disc of plain ISO 9660, see writtenIsoName(); on UDF, genisoimage writes as on Joliet.
std::optional<QString> writtenName(const DiscTarget &target, DiscWriter writer, std::string_view name, bool folder);
