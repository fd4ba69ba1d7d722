// SPDX-License-Identifier: MIT
#include "isonames.h"

#include "names.h"
#include "nativenames.h"
#include "utf8step.h"

#include <algorithm>
#include <bitset>
#include <string_view>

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

std::string isoRefusedCharacters(QStringView name)
{
    const qsizetype separator = separatorOf(name);
    bool lower = false;
    std::string others;
    std::bitset<128> seenAscii;
    QString seen; // the characters beyond ASCII listed
    for (qsizetype at = 0; at < name.size(); ++at) {
        const QChar c = name[at];
        if (!isRefusedAt(name, at, separator))
            continue;
        const qsizetype size = c.isHighSurrogate() && at + 1 < name.size() ? 2 : 1;
        const QStringView character = name.mid(at, size);
        at += size - 1;
        if (c >= u'a' && c <= u'z') {
            lower = true;
            continue;
        }
        const bool ascii = c.unicode() < 0x80;
        if (ascii ? seenAscii[c.unicode()] : seen.contains(character))
            continue;
        if (!others.empty())
            others += ' ';
        if (ascii) {
            seenAscii[c.unicode()] = true;
            if (c == u' ')
                others += "blank";
            else
                others += char(c.unicode());
        } else {
            seen += character;
            others += character.toString().toStdString();
        }
    }
    if (!lower)
        return others;
    return others.empty() ? "lower case" : "lower case " + others;
}

namespace {
// Each character as the disc keeps it: upper case, or "_"; genisoimage keeps U+007F too. Dots
// stay, for the cut to find. genisoimage takes each byte beyond ASCII for a character,
// xorriso each character of UTF-8 and each byte that is none.
void mapIsoCharacters(std::string_view name, bool genisoimage, IsoNameUnits &mapped)
{
    const auto mappedUnit = [genisoimage](char32_t c) -> char16_t {
        if (c >= u'a' && c <= u'z')
            return char16_t(c - u'a' + u'A');
        const bool kept = (c < 0x80 && isIsoCharacter(QChar(char16_t(c)))) || c == u'.' || (genisoimage && c == 0x7f);
        return kept ? char16_t(c) : u'_';
    };
    mapped.resize(qsizetype(name.size()));
    if (genisoimage || isAsciiText(name)) {
        std::transform(name.begin(), name.end(), mapped.begin(),
                       [&](char c) { return mappedUnit(static_cast<unsigned char>(c)); });
        return;
    }
    qsizetype size = 0;
    for (std::size_t at = 0; at < name.size();) {
        const Utf8Step step = utf8StepAt(name, at);
        mapped[size++] = mappedUnit(step.valid ? step.character : U'_');
        at += std::size_t(step.bytes);
    }
    mapped.resize(size);
}

// Removes `count` units from `at` on.
void removeUnits(IsoNameUnits &name, qsizetype at, qsizetype count)
{
    name.erase(name.begin() + at, name.begin() + at + count);
}

// The name, its extension starting after `separator` (or none), cut in place to the level's
// lengths.
void cutIsoName(const DiscTarget &target, DiscWriter writer, IsoNameUnits &name, qsizetype separator, bool folder)
{
    const bool genisoimage = writer == DiscWriter::Genisoimage;
    const qsizetype stem = separator < 0 ? name.size() : separator;
    const qsizetype extension = separator < 0 ? 0 : name.size() - separator - 1;
    qsizetype keptStem = stem, keptExtension = extension;
    if (target.isoLevel == 1) {
        keptStem = std::min<qsizetype>(stem, 8);
        keptExtension = std::min<qsizetype>(extension, 3);
    } else if (extension > 0) {
        keptExtension = std::min<qsizetype>(extension, 29);
        keptStem = std::min(stem, 30 - keptExtension);
    } else {
        keptStem = std::min<qsizetype>(stem, folder ? (genisoimage ? 31 : 30) : genisoimage && stem == 30 ? 29 : 30);
    }
    name.resize(std::min(name.size(), stem + 1 + keptExtension));
    removeUnits(name, keptStem, stem - keptStem);
    name.resize(extension > 0 ? keptStem + 1 + keptExtension : keptStem);
}
}

void writeIsoName(const DiscTarget &target, DiscWriter writer, std::string_view name, bool folder,
                  IsoNameUnits &written)
{
    const bool genisoimage = writer == DiscWriter::Genisoimage;
    // genisoimage takes a name that ends in ".tar.gz", in lower case only, for one that ends
    // in ".tgz", before anything else.
    constexpr std::string_view tarGz = ".tar.gz";
    std::string tgz;
    if (genisoimage && name.size() >= tarGz.size() && name.substr(name.size() - tarGz.size()) == tarGz) {
        tgz = std::string(name.substr(0, name.size() - tarGz.size())) + ".tgz";
        name = tgz;
    }
    mapIsoCharacters(name, genisoimage, written);
    bool trailingDot = written.size() > 1 && written.back() == u'.';
    if (trailingDot)
        written.removeLast();
    const QStringView rest(written.constData(), written.size());
    // xorriso takes a dot at the start for the separator, at level 1 where an extension of
    // at most 3 follows it; genisoimage never does.
    const qsizetype dot = rest.lastIndexOf(u'.');
    const bool atStart = dot == 0 && !genisoimage && (target.isoLevel == 2 || rest.size() <= 4);
    qsizetype separator = (dot > 0 || atStart) && dot + 1 < rest.size() ? dot : -1;
    if (trailingDot && !folder && !genisoimage) {
        // xorriso gives a file whose name ends in a dot no extension at all.
        separator = -1;
    } else if (trailingDot && !folder) {
        // genisoimage makes a file's dot at the end "_", the end of an extension that starts
        // at the dot before it, and after any dot before it at all.
        separator = dot > 0 ? dot : -1;
        if (dot >= 0)
            written.append(u'_');
        trailingDot = false;
    }
    // A dot at the end, otherwise: genisoimage keeps a folder's; xorriso makes it "_" at
    // level 2.
    trailingDot = trailingDot && (genisoimage ? folder : target.isoLevel == 2);
    for (qsizetype at = 0; at < written.size(); ++at) {
        if (written[at] == u'.' && at != separator)
            written[at] = u'_';
    }
    cutIsoName(target, writer, written, separator, folder);
    if (trailingDot)
        written.append(genisoimage ? u'.' : u'_');
}

std::optional<QString> writtenIsoName(const DiscTarget &target, DiscWriter writer, std::string_view name,
                                      bool folder)
{
    if (target.isoLevel == 4)
        return distinctName(name.substr(0, std::min(name.size(), std::size_t(target.nameLimit))));
    IsoNameUnits written;
    writeIsoName(target, writer, name, folder, written);
    return QString(reinterpret_cast<const QChar *>(written.constData()), written.size());
}

bool writersAgree(const DiscTarget &target, std::string_view name)
{
    if (name.empty() || name.front() == '.' || name.back() == '.' || !isAsciiText(name)
        || name.find('\x7f') != std::string_view::npos)
        return false;
    constexpr std::string_view tarGz = "tar.gz";
    if (name.size() >= tarGz.size()) {
        const std::string_view end = name.substr(name.size() - tarGz.size());
        if (std::equal(end.begin(), end.end(), tarGz.begin(),
                       [](char a, char b) { return (a | 0x20) == b; }))
            return false;
    }
    const std::size_t dot = name.rfind('.');
    return target.isoLevel == 1 || (target.isoLevel == 2 && dot != std::string_view::npos && dot > 0);
}
