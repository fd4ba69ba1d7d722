// SPDX-License-Identifier: MIT
#include "isonames.h"

#include "nativenames.h"

#include <algorithm>

bool isIsoCharacter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

namespace {
// The dot between a name and its extension: the last, where something stands before and after
// it; -1 where there is none.
qsizetype separatorOf(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 && dot + 1 < name.size() ? dot : -1;
}

// Whether the character at `at` is one the disc does not keep: a dot at the end is not, being
// a finding of its own.
bool isRefusedAt(QStringView name, qsizetype at, qsizetype separator)
{
    const QChar c = name[at];
    if (isIsoCharacter(c) || at == separator)
        return false;
    return !(c == u'.' && at > 0 && at + 1 == name.size());
}

bool isTooLong(const DiscTarget &target, QStringView name, bool folder, qsizetype separator)
{
    if (target.isoLevel == 1) {
        const qsizetype stem = separator >= 0 ? separator : name.size();
        return stem > 8 || (separator >= 0 && name.size() - separator - 1 > 3);
    }
    if (folder)
        return name.size() > 30;
    return name.size() > (separator >= 0 ? 31 : 29);
}
}

NameFit isoNameFit(const DiscTarget &target, QStringView name, bool folder)
{
    NameFit fit;
    const qsizetype separator = separatorOf(name);
    fit.trailingDot = name.size() > 1 && name.endsWith(u'.');
    for (qsizetype at = 0; at < name.size() && !fit.mapped; ++at)
        fit.mapped = isRefusedAt(name, at, separator);
    fit.tooLong = isTooLong(target, name, folder, separator);
    return fit;
}

QString isoRefusedCharacters(QStringView name)
{
    const qsizetype separator = separatorOf(name);
    bool lower = false;
    QString others;
    for (qsizetype at = 0; at < name.size(); ++at) {
        const QChar c = name[at];
        if (!isRefusedAt(name, at, separator))
            continue;
        if (c >= u'a' && c <= u'z') {
            lower = true;
            continue;
        }
        const qsizetype size = c.isHighSurrogate() && at + 1 < name.size() ? 2 : 1;
        const QStringView character = name.mid(at, size);
        const QString shown = c == u' ' ? QStringLiteral("blank") : character.toString();
        if (!(u' ' + others + u' ').contains(u' ' + shown + u' '))
            others += (others.isEmpty() ? QString() : QStringLiteral(" ")) + shown;
        at += size - 1;
    }
    if (!lower)
        return others;
    return others.isEmpty() ? QStringLiteral("lower case") : QStringLiteral("lower case ") + others;
}

namespace {
// Each character as the disc keeps it: upper case, or "_"; a pair of surrogates is one
// character. Dots stay, for the cut to find.
QString mappedIsoCharacters(const QString &text)
{
    QString mapped;
    mapped.reserve(text.size());
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text[at];
        if (c.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
            ++at;
        if (c >= u'a' && c <= u'z')
            mapped += QChar(c.unicode() - 'a' + 'A');
        else
            mapped += isIsoCharacter(c) || c == u'.' ? c : QChar(u'_');
    }
    return mapped;
}

// The stem and the extension cut to the level's lengths.
QString cutIsoName(const DiscTarget &target, DiscWriter writer, QString stem, QString extension, bool folder)
{
    const bool genisoimage = writer == DiscWriter::Genisoimage;
    if (genisoimage && extension == u"GZ" && stem.endsWith(u"_TAR")) {
        stem.chop(4);
        extension = QStringLiteral("TGZ");
    }
    if (target.isoLevel == 1) {
        stem.truncate(8);
        extension.truncate(3);
    } else if (!extension.isEmpty()) {
        extension.truncate(29);
        stem.truncate(30 - extension.size());
    } else if (folder) {
        stem.truncate(genisoimage ? 31 : 30);
    } else {
        stem.truncate(genisoimage && stem.size() == 30 ? 29 : 30);
    }
    return extension.isEmpty() ? stem : stem + u'.' + extension;
}
}

std::optional<QString> writtenIsoName(const DiscTarget &target, DiscWriter writer, std::string_view name,
                                      bool folder)
{
    if (target.isoLevel == 4)
        return distinctName(name.substr(0, std::min(name.size(), std::size_t(target.nameLimit))));
    const bool genisoimage = writer == DiscWriter::Genisoimage;
    QString mapped = mappedIsoCharacters(genisoimage ? QString::fromLatin1(name.data(), qsizetype(name.size()))
                                                     : displayName(name));
    // A dot at the end: genisoimage keeps a folder's; xorriso makes it "_" at level 2.
    bool trailingDot = mapped.size() > 1 && mapped.endsWith(u'.');
    if (trailingDot) {
        mapped.chop(1);
        trailingDot = genisoimage ? folder : target.isoLevel == 2;
    }
    const qsizetype separator = separatorOf(mapped);
    for (qsizetype at = 0; at < mapped.size(); ++at) {
        if (mapped[at] == u'.' && at != separator)
            mapped[at] = u'_';
    }
    QString written = separator < 0 ? cutIsoName(target, writer, mapped, {}, folder)
                                    : cutIsoName(target, writer, mapped.left(separator), mapped.mid(separator + 1), folder);
    if (trailingDot)
        written += genisoimage ? u'.' : u'_';
    return written;
}
