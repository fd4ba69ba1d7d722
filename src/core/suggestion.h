// SPDX-License-Identifier: MIT
#pragma once
// The shorter name suggested for one that a disc cannot hold: the window offers it for the
// picked file, the tree checker writes it into a plan. Pure text, the same on every run.

#include "platform/files.h"
#include "targets.h"

#include <QSet>
#include <QString>

#include <bitset>
#include <functional>
#include <vector>

// What a disc lets a name be.
struct NameRoom
{
    int mostUnits = defaultNameLimit - 1; // the longest name it holds, in UTF-16 units
    // Whether it can record a character; a grapheme cluster with one it cannot becomes "_".
    std::function<bool(char32_t)> records;
    // The form in which it compares names: two names with the same key are one on the disc.
    std::function<QString(const QString &)> key;
    // The same for a name as it stands, before the disc changes it: the key of names whose
    // letter case alone may differ.
    std::function<QString(const QString &)> folded;
    // What records() says of the ASCII characters, at hand without a call.
    std::bitset<128> recordsAscii;
    // Whether it holds no device name (CON, NUL.txt, ...) and no name with a dot or blank at
    // its end, as Windows's volumes: a suggestion gets "_" after such a device's name, and
    // loses the dots and blanks at its end.
    bool windowsNames = false;

    // What a disc or volume of the target holds (of every target, for targets given together;
    // a name's length in units for the narrowest), its names compared as they come out on it,
    // with letter case ignored.
    static NameRoom of(const DiscTarget &target);
    // Names shorter than `limit`, with the characters a Joliet disc records unchanged, compared
    // with letter case ignored: what the window asks of a name.
    static NameRoom shorterThan(int limit);
};

// Whether a disc with this room holds the name as it is (its key aside).
bool roomHolds(const NameRoom &room, const QString &name);

// A name the room holds, made from `name`: the characters it cannot record replaced by "_",
// cut to fit at a grapheme boundary, at a word boundary where that loses little, keeping a
// short extension, and numbered " (2)", " (3)", ... before it until its key is not in `taken`.
// The suggestion's key is added to `taken`. Empty when the room is too small for any name.
QString suggestedName(const QString &name, const NameRoom &room, QSet<QString> &taken);

// The suggestions for the names of one folder, given as the file system gives them: for each,
// the name it should get, or an empty string when it can stay. A name changes when the room
// does not hold it, when it is not UTF-8, or when its key is that of a name before it in byte
// order. Every suggestion differs in key from every name of the folder and from the others.
std::vector<QString> suggestedNames(const std::vector<platform::NativeStringView> &names,
                                    const NameRoom &room);

// The level of plain ISO 9660 (1 or 2) whose names a target's suggestions must be: the
// narrowest of the targets given together; 0 where none of them is of those levels.
int isoNamesLevel(const DiscTarget &target);

// The suggestions for the names of one folder on a target of which isoNamesLevel() is not 0,
// as suggestedNames() makes them for the others, `folders` saying which names are folders':
// letters upper case, every other character but A to Z, 0 to 9 and "_" as "_", one dot at
// most, before an extension of at most 8 characters (3 at level 1; a folder's name has
// none); the stem cut to 8 at level 1, at level 2 to 31 characters with the extension, 29
// without; and no more than `mostUnits` in all. Where the name is taken, the number the cut
// lost goes after a shorter cut, else "_2", "_3", ... at the end of the stem. A name that
// stays is one every target holds as it is.
std::vector<QString> suggestedIsoNames(const std::vector<platform::NativeStringView> &names,
                                       const std::vector<bool> &folders, const DiscTarget &target, int mostUnits);
