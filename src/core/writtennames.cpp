// SPDX-License-Identifier: MIT
// What genisoimage and xorriso write for a name on a Joliet disc or a UDF tree.
#include "targets.h"

#include "isonames.h"
#include "utf8step.h"

#include <algorithm>

namespace {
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
        const Utf8Step step = utf8StepAt(name, at);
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
