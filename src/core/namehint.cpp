#include "namehint.h"

#include "names.h"

#include <algorithm>

QString characters(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 character") : QStringLiteral("%1 characters").arg(count);
}

namespace {
QString kindOf(const NameIndex::Entry &entry)
{
    return entry.isFolder ? QStringLiteral("folder") : QStringLiteral("file");
}

// Why a name cannot be given at all, or nothing when it can.
QString whyNotAName(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("The name is empty");
    if (name == u"." || name == u"..")
        return QStringLiteral("A name cannot be . or ..");
    if (holdsControlCharacter(name))
        return QStringLiteral("A name cannot hold a line break, a tab or other control characters");
    if (endsInDot(name))
        return QStringLiteral("A name cannot end in a dot: Windows drops it");
    const auto unrecordable = std::find_if(name.begin(), name.end(), [](const QChar &c) {
        return holdsCharacterDiscCannotRecord(QStringView(&c, 1));
    });
    if (unrecordable != name.end())
        return QStringLiteral("A disc cannot record the character %1 in a name").arg(*unrecordable);
    return {};
}
}

NameIndex::NameIndex(const NativeNames *files, const NativeNames *folders)
    : files(files), folders(folders)
{
}

QList<NameIndex::Entry> NameIndex::sameIgnoringCase(const QString &name) const
{
    const QString folded = caseFolded(name);
    QList<Entry> alike;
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
    if (text.isEmpty())
        return {};
    const QString name = fileNamePart(text);
    if (QString why = whyNotAName(name); !why.isEmpty())
        return {NameHint::NotAName, why};

    const QList<NameIndex::Entry> alike = names.sameIgnoringCase(name);
    const NameIndex::Entry *differentCase = nullptr;
    bool pickedPassed = false;
    for (const NameIndex::Entry &entry : alike) {
        if (!pickedPassed && !entry.isFolder && entry.name == pickedName) {
            pickedPassed = true;
            continue;
        }
        if (entry.name == name)
            return {NameHint::Taken, QStringLiteral("A %1 named %2 exists already in this folder")
                                         .arg(kindOf(entry), name)};
        if (!differentCase)
            differentCase = &entry;
    }
    if (differentCase)
        return {NameHint::Clashes,
                QStringLiteral("A %1 named %2 differs only in letter case: a disc read on Windows "
                               "shows only one of them")
                    .arg(kindOf(*differentCase), differentCase->name)};

    const qsizetype length = countedFolder.size() + name.size();
    if (length < limit)
        return {};
    QString counted = characters(length);
    if (!countedFolder.isEmpty())
        counted += QStringLiteral(" with the folder");
    // Removing characters helps only as long as one is left for the name.
    const qsizetype excess = length - limit + 1;
    const QString sentence = excess < name.size()
        ? QStringLiteral("%1: %2 more to remove for the limit of %3").arg(counted).arg(excess)
        : QStringLiteral("%1: the limit of %2 leaves no room for a name").arg(counted);
    return {NameHint::TooLong, sentence.arg(limit)};
}
