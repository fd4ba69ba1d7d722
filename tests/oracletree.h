// SPDX-License-Identifier: MIT
#pragma once
// The generated trees that the tests of brevitool-check's targets hold against the programs
// that write volumes and discs: cases, each a folder of its own at the top, of entries named by
// their exact bytes, made on the real file system.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

enum class Kind
{
    File,
    Folder,
    Link,
    Socket,
    Fifo,
};

struct TreeEntry
{
    QByteArray path; // inside the tree
    Kind kind;
    QString family;
    int parent; // its folder's entry, or -1 for a case's own folder
    QByteArray name() const { return path.mid(path.lastIndexOf('/') + 1); }
    // The case's own folder, the first name of the path.
    QByteArray top() const { return path.contains('/') ? path.left(path.indexOf('/')) : path; }
};

// Cases, each a folder of its own at the top ("K" and its number, a name every target keeps)
// with the entries given by their paths inside it, folders on the way made as entries too.
struct Tree
{
    std::vector<TreeEntry> entries;
    QHash<QByteArray, int> byPath;
    QList<int> tops; // the entries of the cases' own folders

    void addCase(const QString &family, const QList<std::pair<QByteArray, Kind>> &inside);
    void addFiles(const QString &family, const QList<QByteArray> &files);
    void add(const QByteArray &path, Kind kind, const QString &family);
    // Makes it below `root`, each file with the content given for its entry; a link whose name
    // ends in "nowhere" (in any case) leads nowhere, the others to their own folder.
    void make(const QByteArray &root, const std::function<QByteArray(int entry)> &content) const;
};

// The tree as it stands below `root` after renames, its entries in the same order: each
// file found by `entryOf` (from its path and size), each folder by a file below it; the
// rest keep their names, below their folders as renamed.
Tree renamedTree(const Tree &tree, const QByteArray &root, const std::function<int(const QByteArray &path, qint64 size)> &entryOf);

QByteArray utf8(const QString &text);
// A name of `units` UTF-16 units: the tag, then the filler as often as it fits, then `end`,
// padded with `pad`.
QByteArray sized(const QString &tag, int units, const QString &filler, const QString &end = {}, QChar pad = u'x');
// A path for a message: as it is where it is UTF-8 without control characters, else with each
// such byte as \xNN.
QString shown(const QByteArray &path);
