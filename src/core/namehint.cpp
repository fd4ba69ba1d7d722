// SPDX-License-Identifier: MIT
#include "namehint.h"

#include "names.h"

#include <QCoreApplication>

#include <algorithm>

// The sentences are translated in the context "NameHint", whole, so that each language can put
// a name and a number where its grammar wants them.

QString characters(qsizetype count)
{
    return count == 1 ? QCoreApplication::translate("NameHint", "1 character")
                      : QCoreApplication::translate("NameHint", "%1 characters").arg(count);
}

namespace {
// Why a name cannot be given at all, or nothing when it can.
QString whyNotAName(const QString &name)
{
    if (name.isEmpty())
        return QCoreApplication::translate("NameHint", "The name is empty");
    // Asked before the test for a dot at the end, so that these two get a sentence of their own.
    if (name == u"." || name == u"..")
        return QCoreApplication::translate("NameHint", "A name cannot be . or ..");
    if (holdsControlCharacter(name))
        return QCoreApplication::translate(
            "NameHint", "A name cannot hold a line break, a tab or other control characters");
    if (endsInDot(name))
        return QCoreApplication::translate("NameHint", "A name cannot end in a dot: Windows drops it");
    // Tests one UTF-16 unit at a time, to have the first refused one for the message. The unit is
    // taken by reference because the view points at it.
    const auto unrecordable = std::find_if(name.begin(), name.end(), [](const QChar &c) {
        return holdsCharacterDiscCannotRecord(QStringView(&c, 1));
    });
    if (unrecordable != name.end())
        return QCoreApplication::translate("NameHint", "A disc cannot record the character %1 in a name")
            .arg(*unrecordable);
    return {};
}
}

// Either list may be null and is then passed over. Only the pointers are kept, so the lists must
// outlive the index.
NameIndex::NameIndex(const NativeNames *files, const NativeNames *folders)
    : files(files), folders(folders)
{
}

QList<NameIndex::Entry> NameIndex::sameIgnoringCase(const QString &name) const
{
    const QString folded = caseFolded(name);
    QList<Entry> alike;
    // This order decides which entry nameHint() names, as it takes the first that differs in case:
    // for docs, beside a folder Docs and a file DOCS, it is the folder.
    for (const NativeNames *names : {folders, files}) {
        if (!names)
            continue;
        const QList<qsizetype> positions = names->positionsFoldedAs(folded);
        for (auto position = positions.crbegin(); position != positions.crend(); ++position)
            alike.append({displayName(names->at(*position)), names == folders});
    }
    return alike;
}

NameHint nameHint(const QString &text, int limit, const QString &countedFolder,
                  const NameIndex &names, const QString &pickedName)
{
    // Empty text gets no hint; the sentence about an empty name is left for text whose name part
    // comes out empty.
    if (text.isEmpty())
        return {};
    const QString name = fileNamePart(text);
    if (QString why = whyNotAName(name); !why.isEmpty())
        return {NameHint::NotAName, why};

    const QList<NameIndex::Entry> alike = names.sameIgnoringCase(name);
    const NameIndex::Entry *differentCase = nullptr;
    bool pickedPassed = false;
    for (const NameIndex::Entry &entry : alike) {
        // The picked file does not stand in its own way, but it is passed over once only: a folder
        // of that name, or a second file shown alike, still counts.
        if (!pickedPassed && !entry.isFolder && entry.name == pickedName) {
            pickedPassed = true;
            continue;
        }
        if (entry.name == name)
            return {NameHint::Taken,
                    (entry.isFolder
                         ? QCoreApplication::translate("NameHint", "A folder named %1 exists already in this folder")
                         : QCoreApplication::translate("NameHint", "A file named %1 exists already in this folder"))
                        .arg(name)};
        // Remembered rather than returned, since a later entry may match exactly, and Taken goes
        // before Clashes.
        if (!differentCase)
            differentCase = &entry;
    }
    if (differentCase)
        return {NameHint::Clashes,
                (differentCase->isFolder
                     ? QCoreApplication::translate("NameHint", "A folder named %1 differs only in letter case: "
                                                               "a disc read on Windows shows only one of them")
                     : QCoreApplication::translate("NameHint", "A file named %1 differs only in letter case: "
                                                               "a disc read on Windows shows only one of them"))
                    .arg(differentCase->name)};

    const qsizetype length = countedFolder.size() + name.size();
    // The limit is the first length that is too long: with 64, a length of 63 passes and 64 does
    // not.
    if (length < limit)
        return {};
    const QString counted = countedFolder.isEmpty()
        ? characters(length)
        : QCoreApplication::translate("NameHint", "%1 with the folder").arg(characters(length));
    // Removing characters helps only as long as one is left for the name.
    const qsizetype excess = length - limit + 1;
    // With a limit of 64, a folder of 50 and a name of 20 make 70, so 7 must go and 13 stay. A
    // folder of 63 and a name of 5 make 68: all 5 would have to go, so there is no room.
    const QString sentence = excess < name.size()
        ? QCoreApplication::translate("NameHint", "%1: %2 more to remove for the limit of %3")
              .arg(counted).arg(excess)
        : QCoreApplication::translate("NameHint", "%1: the limit of %2 leaves no room for a name")
              .arg(counted);
    // The limit is filled in last for both sentences, as arg() takes the lowest place still open:
    // %3 in the first, %2 in the second.
    return {NameHint::TooLong, sentence.arg(limit)};
}
