// SPDX-License-Identifier: MIT
#pragma once
// What the tests of brevitool-check share: entries named by exact bytes, the program run in a
// folder, and its findings read back from each format.

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <QStringList>

// One finding as the output gives it: kind, length (empty where none), path and detail.
using Row = QStringList;

// Entries named by exact bytes.
void makeFile(const QByteArray &path);
void makeFolder(const QByteArray &path);
QByteArray bytes(const QString &text);

struct Outcome
{
    int status = -1;
    QByteArray out, err;
    bool finished = false; // false where it did not end, or crashed
};

// Runs the command (the program and its arguments) in the folder, with no input; one that has
// not ended after `seconds` is ended.
Outcome runIn(const QStringList &command, const QString &folder, int seconds = 60);
Outcome runIn(const QString &program, const QStringList &arguments, const QString &folder, int seconds = 60);

// The kinds of finding of each path inside FOLDER/tree, from the checker's JSON findings.
QHash<QByteArray, QSet<QString>> findingsByPath(const QByteArray &json);

// The findings of a run, read back from its format. A row "unparsed" where the output is
// not of that format.
QList<Row> parsed(const QByteArray &out, const QString &format);

Row finding(const char *kind, int length, const QString &path, const QString &detail = {});
