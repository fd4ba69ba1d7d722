// SPDX-License-Identifier: MIT
#pragma once
// The names of a disc of plain ISO 9660, with no Joliet or Rock Ridge tree beside it: what its
// levels keep of a name, and what genisoimage and xorriso write for the rest. A name is
// compared as readers show it: without the version (";1") and without the dot that stands
// after a file's name where it has no extension.

#include "targets.h"

#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <optional>
#include <string>
#include <string_view>

// Whether levels 1 to 3 record the character as it is: A to Z, 0 to 9 and "_". A dot is
// recorded only as the one between a name and its extension.
bool isIsoCharacter(QChar c);

// What keeps a name from a disc of the target, whose isoLevel is 1 or 2, as it stands: a
// character other than isIsoCharacter() (lower case too, which the programs make upper case),
// a dot at its start or any dot but the last, a dot at its end, or more than the level takes:
// 8 characters and an extension of 3 at level 1; at level 2, 31 for a file's name with its
// extension, 29 for a file's name without one (genisoimage cuts one of 30 to 29), and 30 for
// a folder's (xorriso cuts one of 31).
NameFit isoNameFit(const DiscTarget &target, QStringView name, bool folder);

// The characters of the name that isoNameFit() finds the disc does not keep, as a finding
// tells them: "lower case" for the letters a to z, "blank" for a blank, the others as they
// are, each once and with a blank between them ("lower case - blank").
std::string isoRefusedCharacters(QStringView name);

// The name that the program writes on a disc of the target (isoLevel 1, 2 or 4) for an
// entry's name given as its bytes, UTF-8 or not, before it tells apart names that came out
// alike. genisoimage takes a name byte for byte, xorriso character for character (and each
// byte that is not UTF-8 for one); both make letters upper case and every other byte or
// character that isIsoCharacter() refuses "_" (genisoimage keeps U+007F), each dot but the
// one before the extension too, and cut the name and its extension to the level's lengths.
// The extension follows the last dot; xorriso takes one that starts the name too (at level 1
// only before at most 3 characters), and gives a file whose name ends in a dot none.
// genisoimage makes a file's dot at the end "_" where another dot comes before it, as part of
// the extension where that dot does not start the name, and an end of ".tar.gz", in lower
// case only, ".TGZ". At level 4 genisoimage keeps the bytes, cut to 207.
std::optional<QString> writtenIsoName(const DiscTarget &target, DiscWriter writer, std::string_view name,
                                      bool folder);

// The units of a name as levels 1 and 2 write it, made where it is needed: no longer than the
// longest name a file system gives, each of its bytes or characters one unit.
using IsoNameUnits = QVarLengthArray<char16_t, 256>;
// The same as writtenIsoName() at level 1 or 2, into `written`, with no string of its own.
void writeIsoName(const DiscTarget &target, DiscWriter writer, std::string_view name, bool folder,
                  IsoNameUnits &written);

// Whether genisoimage and xorriso surely write the same name for it on a disc of the target
// (isoLevel 1 or 2), so that it need be made once: a plain ASCII name without U+007F and
// without a dot at its start or end, which does not end in "tar.gz" in any case, and at
// level 2 has an extension.
bool writersAgree(const DiscTarget &target, std::string_view name);
