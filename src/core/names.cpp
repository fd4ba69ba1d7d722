// SPDX-License-Identifier: MIT
#include "names.h"

#include "targets.h"

#include <QDir>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <vector>

QString fileNamePart(const QString &text)
{
    const QChar separator = QDir::separator();
    QStringView name = QStringView(text).mid(text.lastIndexOf(separator) + 1);
    while (name.startsWith(u' '))
        name = name.mid(1);
    while (name.endsWith(u' '))
        name.chop(1);
    return name.toString();
}

QString withTrailingSeparator(const QString &folder)
{
    const QChar separator = QDir::separator();
    return folder.endsWith(separator) ? folder : folder + separator;
}

QString caseFolded(const QString &name)
{
    // Most names are ASCII, where folding is lowering, and many have nothing to lower, which
    // then costs no copy: a tree checker folds a million of them.
    if (isAsciiText(name)) {
        if (std::none_of(name.cbegin(), name.cend(), [](QChar c) { return asciiFolded(c.unicode()) != c.unicode(); }))
            return name;
        QString folded(name.size(), Qt::Uninitialized);
        std::transform(name.cbegin(), name.cend(), folded.begin(),
                       [](QChar c) { return QChar(asciiFolded(c.unicode())); });
        return folded;
    }
    // Full folding may make a name longer ("ß" becomes "ss"); one try is enough for almost
    // every name, and ICU says how long the result is when it is not.
    static_assert(sizeof(UChar) == sizeof(QChar));
    QString folded(name.size() + 8, Qt::Uninitialized);
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = u_strFoldCase(reinterpret_cast<UChar *>(folded.data()),
                                             int32_t(folded.size()),
                                             reinterpret_cast<const UChar *>(name.utf16()),
                                             int32_t(name.size()), U_FOLD_CASE_DEFAULT, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            folded.resize(length);
            continue;
        }
        Q_ASSERT(U_SUCCESS(status)); // a lack of room is the only failure ICU has here
        folded.resize(length);
        return folded;
    }
}

bool holdsControlCharacter(QStringView name)
{
    return std::any_of(name.begin(), name.end(), [](QChar c) {
        return c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f)
            || c.unicode() == 0x2028 || c.unicode() == 0x2029;
    });
}

bool endsInDot(QStringView name)
{
    return name.endsWith(u'.') && name != u"." && name != u"..";
}

bool holdsCharacterDiscCannotRecord(QStringView name)
{
    return holdsMappedCharacter(name);
}
