// SPDX-License-Identifier: MIT
#pragma once
// What a Save tells the user: what it did not do, and later what steps that were no longer
// waited for did.

#include "rename/saver.h"

#include <QCoreApplication>
#include <QStringList>

class SaveMessages
{
    Q_DECLARE_TR_FUNCTIONS(SaveCommand)

public:
    // What was not done, in words, for the file as `file` names it and the new name as `typed`.
    static QStringList notDone(const SaveOutcome &outcome, const QString &file, const QString &typed);
    // What the steps of a save did after a cancel had ended the wait for them, once they are
    // done; nothing when they did nothing more than the message of the cancel said.
    static QStringList doneLate(const SaveOutcome &outcome, const QString &file, const QString &typed);

    // A name as a message shows it: a control character, which would be invisible or break
    // the line, shows as its picture.
    static QString visible(const QString &name);

private:
    static QStringList notStarted(const SaveOutcome &outcome, const QString &file, const QString &typed);
    static QStringList backupNotMade(const SaveOutcome &outcome, const QString &file);
    static QStringList renameNotDone(const SaveOutcome &outcome, const QString &file, const QString &typed);
    static QString refused(NameRefusal refusal, const QString &file, const QString &typed);
};
