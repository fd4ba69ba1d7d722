// SPDX-License-Identifier: MIT
// What genisoimage and xorriso write for a name on a Joliet disc or a UDF tree.
#include "targets.h"

#include "isonames.h"

#include <algorithm>

namespace {
// One step through a name's bytes: a character, or a byte that is not UTF-8.
struct Utf8Step
{
    char32_t character = 0;
    int bytes = 1;
    bool valid = false;
    bool unfinished = false; // the start of a character, cut off by the name's end
};

// The bounds of the second byte of a sequence depend on its first, so that every character
// has one form only and none is a surrogate.
Utf8Step stepAt(std::string_view name, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(name[at]);
    if (lead < 0x80)
        return {lead, 1, true, false};
    int length = 0;
    unsigned char low = 0x80, high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : low;
        high = lead == 0xed ? 0x9f : high;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : low;
        high = lead == 0xf4 ? 0x8f : high;
    } else {
        return {};
    }
    char32_t character = lead & (0x7f >> length);
    int taken = 1;
    for (; taken < length && at + std::size_t(taken) < name.size(); ++taken) {
        const auto next = static_cast<unsigned char>(name[at + std::size_t(taken)]);
        if (next < (taken == 1 ? low : 0x80) || next > (taken == 1 ? high : 0xbf))
            return {};
        character = character << 6 | (next & 0x3f);
    }
    if (taken < length)
        return {0, 1, false, true};
    return {character, length, true, false};
}

// xorriso's cut of a file's name: the part before the last dot and the extension share the
// length, the extension keeping at least 3 units; a dot at the end is part of the name.
QString cutLikeXorriso(const QString &name, int limit, bool folder)
{
    if (name.size() <= limit)
        return name;
    const qsizetype dot = folder ? -1 : name.lastIndexOf(u'.');
    if (dot < 0 || dot == name.size() - 1)
        return name.left(limit);
    const qsizetype stem = dot, extension = name.size() - dot - 1;
    if (stem + extension <= limit)
        return name;
    const qsizetype keptExtension = std::min(extension, std::max<qsizetype>(limit - stem, 3));
    const qsizetype keptStem = std::min(stem, limit - keptExtension);
    return name.left(keptStem) + u'.' + name.mid(dot + 1, keptExtension);
}
}

std::optional<QString> writtenName(const DiscTarget &target, DiscWriter writer, std::string_view name, bool folder)
{
    if (target.isoLevel != 0)
        return writtenIsoName(target, writer, name, folder);
    const auto mapped = [writer](QChar c) {
        return isMappedCharacter(c) && (writer == DiscWriter::Genisoimage || c != QChar(0x7f));
    };
    QString written;
    // Most names are ASCII, which both programs take byte for byte.
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        written = QString::fromLatin1(name.data(), qsizetype(name.size()));
    for (std::size_t at = 0; !ascii && at < name.size();) {
        const Utf8Step step = stepAt(name, at);
        if (writer == DiscWriter::Genisoimage) {
            // A character cut off by the name's end is cut away.
            if (step.unfinished)
                break;
            if (step.valid && step.character > 0xffff) {
                if (written.isEmpty())
                    return std::nullopt;
                break;
            }
            if (!step.valid)
                return std::nullopt;
            written += QChar(char16_t(step.character));
        } else {
            written += !step.valid || step.character > 0xffff ? QChar(u'_') : QChar(char16_t(step.character));
        }
        at += std::size_t(step.bytes);
    }
    for (QChar &c : written) {
        if (mapped(c))
            c = u'_';
    }
    if (writer == DiscWriter::Genisoimage)
        return written.left(target.nameLimit);
    return cutLikeXorriso(written, target.nameLimit, folder);
}
