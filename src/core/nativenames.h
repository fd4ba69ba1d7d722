// SPDX-License-Identifier: MIT
#pragma once
// The one place where names as the file system gives them meet the text that the window shows
// and the user types. A listed name keeps its exact bytes (UTF-16 units on Windows), so that it
// always reaches the file it came from; its text is for display and counting only.

#include "platform/files.h"

#include <QList>
#include <QString>

#include <vector>

// The text shown for a name: each maximal subpart of a sequence that is not valid UTF-8 (a
// byte that starts none, or a sequence cut short) shows as one U+FFFD.
QString displayName(platform::NativeStringView name);
// The text shown for a name in a list, where names that show alike by displayName() must still
// differ: a name that is valid text as displayName() shows it, and one that is not (bytes that
// are not UTF-8) as the tree checker writes it, each such byte as \xNN and a backslash twice.
QString distinctName(platform::NativeStringView name);
// The length of displayName()'s text in UTF-16 units, found without building it for a plain ASCII name.
qsizetype displayLength(platform::NativeStringView name);
// The form in which two names that differ only in letter case are equal: the case folding of
// the shown text. The window's hints and the tree checker compare names by it alike.
QString foldedName(platform::NativeStringView name);
// The file system's form of a name or path the user typed or the window holds as text.
platform::NativeString nativeName(const QString &name);

// Appends the name to the folder, one native separator between them. Returns whether it
// put a separator there (a folder that ends in one, such as the root, gets none).
bool appendNativeName(platform::NativeString &folder, platform::NativeStringView name);
// The folder with the name appended, one native separator between them.
platform::NativeString nativeJoined(const platform::NativeString &folder,
                                    platform::NativeStringView name);
// What follows the last native separator: the name of a file for its path, the whole for a name.
platform::NativeStringView nativeNamePart(platform::NativeStringView path);
// The folders from the root down to this one: "/", "/home", "/home/me" ("C:\", "C:\Data").
std::vector<platform::NativeString> foldersFromRoot(const platform::NativeString &folder);

// Names kept back to back in one buffer, which takes a fraction of the memory of one string
// each, in the order of appending or, once sorted, in case-insensitive order. Names appended
// after a sort come after the sorted ones.
class NativeNames
{
public:
    NativeNames() = default;
    NativeNames(const NativeNames &) = default;
    NativeNames(NativeNames &&) noexcept = default;
    NativeNames &operator=(const NativeNames &) = default;
    // The names replaced go with their memory, even when the new ones are few: moving a short
    // string into a long one would keep the long one's buffer.
    NativeNames &operator=(NativeNames &&other) noexcept;

    qsizetype size() const { return qsizetype(ends.size()); }
    bool isEmpty() const { return ends.empty(); }
    platform::NativeStringView at(qsizetype position) const;
    void append(platform::NativeStringView name);
    // Makes room for this many names of this many units (bytes, or UTF-16 units on Windows)
    // in all, which then fill the buffers without growing them step by step, each step
    // copying them whole.
    void reserve(qsizetype names, std::size_t units);
    std::size_t units() const { return chars.size(); }

    // Puts the names in the case-insensitive order of their text. Names whose text differs
    // only in case, or not at all, keep a fixed order, by their exact bytes.
    void sortIgnoringCase();
    // Once sorted: the positions, in order, of the names whose text folds to this case-folded
    // text. Names that fold alike sort side by side, so a search of the order finds them at
    // the cost of folding a few dozen names, and no index is kept.
    QList<qsizetype> positionsFoldedAs(const QString &folded) const;

private:
    platform::NativeString chars;
    std::vector<std::size_t> ends; // where each name ends in chars
};
