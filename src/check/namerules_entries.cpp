// SPDX-License-Identifier: MIT
// Each name of a folder read once, and held to every target: its length, its characters,
// what the programs write for it, its path and depth, and the kind of entry it is.
#include "namerulesparts.h"

#include "core/isonames.h"
#include "core/names.h"
#include "core/nativenames.h"
#include "core/shownname.h"

#include <QHashFunctions>

#include <algorithm>

namespace {
// Decodes a name into a string that is used again and again: a plain ASCII name, for which
// decoding is copying, takes the room that string has already. Returns whether it was ASCII.
bool decodeInto(QString &decoded, std::string_view name)
{
    if (!isAsciiText(name)) {
        decoded = displayName(name);
        return false;
    }
    decoded.resize(qsizetype(name.size()));
    std::copy(name.begin(), name.end(), decoded.begin());
    return true;
}

QString charactersOutsideUcs2(const QString &name)
{
    QString found;
    for (qsizetype at = 0; at < name.size(); ++at) {
        if (!name[at].isSurrogate())
            continue;
        const qsizetype size = name[at].isHighSurrogate() && at + 1 < name.size() ? 2 : 1;
        if (!found.contains(name.mid(at, size)))
            found += name.mid(at, size);
        at += size - 1;
    }
    return found;
}

// Why the disc or volume holds no such entry.
std::string leftOutDetail(const DiscTarget &target, platform::EntryType type)
{
    const bool link = type == platform::EntryType::Link;
    if (target.windowsNames)
        return link ? "a symbolic link, which the volume cannot hold" : "a FIFO, socket or device, which the volume cannot hold";
    if (target.isoLevel != 0 || target.writers != 0b11)
        return link ? "a symbolic link, which the disc cannot hold" : "a FIFO, socket or device, which the disc cannot hold";
    return link ? "a symbolic link, which both programs leave out" : "a FIFO, socket or device, which xorriso leaves out";
}

bool isLeftOut(platform::EntryType type)
{
    return type == platform::EntryType::Link || type == platform::EntryType::Other;
}
}

std::string spaced(const QString &characters)
{
    QString text;
    for (qsizetype at = 0; at < characters.size(); ++at) {
        if (!text.isEmpty())
            text += u' ';
        text += characters[at];
        if (characters[at].isHighSurrogate() && at + 1 < characters.size())
            text += characters[++at];
    }
    return text.toStdString();
}

void NameRules::checkEntries(Share &share, const FolderRef &folder, FolderEntries &entries, std::size_t from,
                             std::size_t to)
{
    const PathMeasure above = folder->measure;
    const bool top = folder->depth == 0;
    QString &decoded = share.decoded;
    share.isoRefusedOf = share.windowsFitOf = share.discFitOf = ~0u; // of another folder
    for (std::size_t entry = from; entry < to; ++entry) {
        const std::string_view bytes = entries.name(entry);
        const bool ascii = decodeInto(decoded, bytes);
        share.ascii = share.ascii && ascii;
        const bool isFolder = entries.isFolder(entry);
        const auto units = std::uint32_t(decoded.size());
        const std::uint32_t pathUnits = top ? units : above.units + 1 + units;
        if (isFolder)
            entries.measure(entry).units = pathUnits;
        const Name name{std::uint32_t(entry), bytes, decoded, ascii, !ascii && !isUtf8(bytes), isFolder,
                        isFolder ? platform::EntryType::Folder : entries.type(entry), pathUnits};
        // Every case rule takes a plain ASCII name alike.
        const std::uint64_t asciiHash = ascii ? asciiFoldedHash(bytes) : 0;
        for (std::size_t rule = 0; rule < hashes.size(); ++rule)
            hashes[rule][entry] = ascii ? asciiHash : hashOf(*hashRules[rule], decoded);
        for (std::size_t t = 0; t < targets.size(); ++t) {
            if (targets[t]->windowsNames)
                checkWindowsName(share, t, folder, name);
            else
                checkDiscName(share, t, folder, entries, name);
        }
        keepFound(share, folder, bytes);
    }
}

void NameRules::checkWindowsName(Share &share, std::size_t t, const FolderRef &folder, const Name &name)
{
    const DiscTarget &target = *targets[t];
    const QString &decoded = name.decoded;
    // The targets with Windows's rules differ in length and UCS-2 alone.
    if (share.windowsFitOf != name.entry) {
        share.windowsFit = windowsCharacterFit(decoded);
        share.windowsFitOf = name.entry;
    }
    const WindowsNameFit fit = windowsNameFit(target, decoded, share.windowsFit);
    // A name that ends in dots or blanks is taken for its twin without them.
    if (fit.trailing)
        share.written[t].changed[0].emplace_back(hashOf(target, withoutTrailingDotsAndBlanks(decoded).toString()),
                                                  name.entry);
    const PathMeasure &above = folder->measure;
    const bool top = folder->depth == 0;
    const bool longName = rules.limit ? int(decoded.size()) >= *rules.limit : fit.tooLong;
    // As on a disc, only the first entry of a branch too long is reported.
    const bool longPath = rules.paths
        ? qint64(name.pathUnits) >= rules.limit.value_or(defaultNameLimit)
        : !canHoldPathUnits(target, name.pathUnits) && (top || canHoldPathUnits(target, above.units));
    if (longName)
        share.note(t, FindingKind::LongName, int(decoded.size()));
    if (longPath)
        share.note(t, FindingKind::LongPath, int(name.pathUnits));
    if (fit.fits() && !name.undecodable && !isLeftOut(name.type))
        return;
    if (isLeftOut(name.type))
        share.note(t, FindingKind::LeftOut, -1, leftOutDetail(target, name.type));
    if (fit.refused)
        share.note(t, FindingKind::BadCharacter, -1, spaced(refusedCharacters(decoded)));
    if (fit.reserved)
        share.note(t, FindingKind::ReservedName, -1,
                   withoutTrailingDotsAndBlanks(QStringView(decoded).left(decoded.indexOf(u'.'))).toString().toUpper().toStdString());
    if (fit.trailing)
        share.note(t, FindingKind::TrailingDot, -1, decoded.endsWith(u'.') ? "a dot" : "a blank");
    if (fit.outsideUcs2)
        share.note(t, FindingKind::NotUcs2, -1, spaced(charactersOutsideUcs2(decoded)));
    if (name.undecodable)
        share.note(t, FindingKind::Undecodable, -1, decoded.toStdString());
}

std::uint32_t NameRules::keepWritten(Share &share, std::size_t t, const Name &name, bool undecodable) const
{
    const DiscTarget &target = *targets[t];
    // Levels 1 and 2 write a name in units of their own, with no string made for it.
    const bool iso = target.isoLevel == 1 || target.isoLevel == 2;
    // Where both programs write the same, it is made and hashed once.
    const bool alike = iso && writersAgree(target, name.bytes);
    share.written[t].writersDiffer = share.written[t].writersDiffer || !alike;
    std::optional<QString> written;
    QStringView writtenUnits;
    std::uint64_t writtenHash = 0;
    bool made = false, refused = false, changed = false;
    std::uint32_t xorrisoUnits = std::uint32_t(name.decoded.size());
    for (int writer = 0; writer < discWriterCount; ++writer) {
        if (!writes(target, DiscWriter(writer)))
            continue;
        if (!made || !alike) {
            if (iso) {
                writeIsoName(target, DiscWriter(writer), name.bytes, name.isFolder, share.isoWritten);
                writtenUnits = QStringView(share.isoWritten.constData(), share.isoWritten.size());
            } else {
                written = writtenName(target, DiscWriter(writer), name.bytes, name.isFolder);
                writtenUnits = written ? QStringView(*written) : QStringView();
            }
            refused = !iso && !written;
            changed = !refused && (undecodable || writtenUnits != name.decoded);
            // What levels 1 and 2 write is ASCII, whose hash is the same for every case rule.
            writtenHash = !changed ? 0 : iso ? hashOfFolded(writtenUnits) : hashOf(target, *written);
            made = true;
        }
        if (refused)
            share.written[t].refused[size_t(writer)].push_back(name.entry);
        else if (changed)
            share.written[t].changed[size_t(writer)].emplace_back(writtenHash, name.entry);
        if (!refused && DiscWriter(writer) == DiscWriter::Xorriso)
            xorrisoUnits = std::uint32_t(writtenUnits.size());
    }
    return xorrisoUnits;
}

namespace {
// The units of a Joliet target's path as xorriso, which sets its limit, writes its names.
std::uint32_t discPathUnits(const FolderRef &folder, const DiscTarget &target, std::uint32_t writtenUnits)
{
    if (folder->depth == 0)
        return writtenUnits;
    const auto &above = folder->measure.discUnits;
    return (std::size_t(target.id) < above.size() ? above[target.id] : 0) + 1 + writtenUnits;
}
}

void NameRules::checkDiscName(Share &share, std::size_t t, const FolderRef &folder, FolderEntries &entries,
                              const Name &name)
{
    const DiscTarget &target = *targets[t];
    const QString &decoded = name.decoded;
    // Level 4 counts the bytes, and keeps them whether UTF-8 or not: the name's own, not those
    // of its shown form, where a byte that is not UTF-8 takes three.
    const bool bytes = target.lengthIn == DiscTarget::Length::Bytes;
    const int length = int(name.bytes.size());
    // The targets of no plain ISO level 1 or 2 differ in length and UCS-2 alone.
    const bool plainIso = target.isoLevel == 1 || target.isoLevel == 2;
    if (!plainIso && share.discFitOf != name.entry) {
        share.discFit = discCharacterFit(decoded);
        share.discFitOf = name.entry;
    }
    NameFit fit = plainIso ? nameFit(target, decoded, name.isFolder) : nameFit(target, decoded, share.discFit);
    if (bytes)
        fit.tooLong = length > target.nameLimit;
    const bool undecodable = name.undecodable && !bytes;
    const std::uint32_t writtenUnits = !fit.fits() || undecodable ? keepWritten(share, t, name, undecodable)
                                                                  : std::uint32_t(decoded.size());
    const int depth = folder->depth + 1;
    const std::uint32_t discUnits = discPathUnits(folder, target, writtenUnits);
    const bool measured = std::size_t(target.id) < folder->measure.discUnits.size();
    if (name.isFolder && measured)
        entries.measure(name.entry).discUnits[target.id] = discUnits;
    const bool longName = rules.limit ? int(decoded.size()) >= *rules.limit : fit.tooLong;
    // A path the target cannot hold is left out with everything in it: its first entry
    // says so. Any limit of 0 or less makes every path long.
    const bool longPath = rules.paths
        ? qint64(name.pathUnits) >= rules.limit.value_or(defaultNameLimit)
        : !canHoldPathLength(target, discUnits, depth)
            && canHoldPathLength(target, measured ? folder->measure.discUnits[target.id] : 0, depth - 1);
    if (longName)
        share.note(t, FindingKind::LongName, bytes && !rules.limit ? length : int(decoded.size()));
    if (longPath)
        share.note(t, FindingKind::LongPath, int(rules.paths ? name.pathUnits : discUnits));
    if (depth - 1 == target.depthLimit)
        share.note(t, FindingKind::TooDeep, depth);
    if (isLeftOut(name.type))
        share.note(t, FindingKind::LeftOut, -1, leftOutDetail(target, name.type));
    // Every level of plain ISO 9660 refuses the same characters: they are found once.
    if (fit.mapped && target.isoLevel && share.isoRefusedOf != name.entry) {
        share.isoRefused = isoRefusedCharacters(decoded);
        share.isoRefusedOf = name.entry;
    }
    if (fit.mapped)
        share.note(t, FindingKind::BadCharacter, -1, target.isoLevel ? share.isoRefused : spaced(mappedCharacters(decoded)));
    if (fit.trailingDot)
        share.note(t, FindingKind::TrailingDot, -1, "a dot");
    if (fit.outsideUcs2)
        share.note(t, FindingKind::NotUcs2, -1, spaced(charactersOutsideUcs2(decoded)));
    if (undecodable)
        share.note(t, FindingKind::Undecodable, -1, decoded.toStdString());
}
