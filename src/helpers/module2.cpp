/*
 * Cuts names out of paths, sorts them, ends folder paths with a separator, reads a typed limit and
 * decides which mounts count as drives. The functions do not call one another and share no state;
 * the tables and the pattern are constants built on first use. Only the sort changes its argument,
 * while the others return their result.
 */
#include "module2.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

QString FileNamePart(const QString &text)
{
    const QChar separator = QDir::separator();
    // Without a separator lastIndexOf() gives -1, so the part starts at 0 and is the whole text; a
    // text ending in a separator gives an empty name.
    QStringView name = QStringView(text).mid(text.lastIndexOf(separator) + 1);
    while (name.startsWith(u' '))
        name = name.mid(1);
    while (name.endsWith(u' '))
        name.chop(1);
    return name.toString();
}

void SortByNameIgnoringCase(QStringList &names)
{
    // Folding each name once is far cheaper than folding both sides of every comparison.
    struct Keyed
    {
        QString key;
        QString name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    // Braces evaluate left to right, so the key is folded before the name is moved out. Until the
    // last loop refills it, the list holds moved-from strings.
    for (QString &name : names)
        keyed.push_back({name.toCaseFolded(), std::move(name)});
    std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        // std::sort is not stable, so equal keys need the second test: "A.txt" comes before
        // "a.txt" whatever the input order.
        return a.key != b.key ? a.key < b.key : a.name < b.name;
    });
    for (qsizetype i = 0; i < names.size(); ++i)
        names[i] = std::move(keyed[i].name);
}

QString WithTrailingSeparator(const QString &folder)
{
    const QChar separator = QDir::separator();
    return folder.endsWith(separator) ? folder : folder + separator;
}

std::optional<qint16> ParseNameLimit(const QString &reply)
{
    static const QRegularExpression number(QStringLiteral(R"(^\s*([+-]?)(\d*)(?:\.(\d*))?\s*$)"));
    const QRegularExpressionMatch match = number.match(reply);
    // The pattern lets both digit groups be empty, so "", "+" and "." match it and are refused
    // here, while "5." and ".5" pass.
    if (!match.hasMatch() || match.capturedLength(2) + match.capturedLength(3) == 0)
        return std::nullopt;
    QStringView whole = match.capturedView(2);
    while (whole.startsWith(u'0'))
        whole = whole.mid(1);
    // Counted after the leading zeros are gone, so "0000064" passes as 64. Six digits at most
    // cannot overflow the conversion.
    if (whole.size() > 6)
        return std::nullopt;

    qint64 value = whole.isEmpty() ? 0 : whole.toLongLong();
    const QStringView fraction = match.capturedView(3);
    if (!fraction.isEmpty()) {
        const QChar first = fraction.front();
        const bool beyondHalf = std::any_of(fraction.begin() + 1, fraction.end(),
                                            [](QChar digit) { return digit != u'0'; });
        // Decided on the digits, without floating point: 2.5 gives 2, 3.5 gives 4 and 2.51 gives
        // 3.
        if (first > u'5' || (first == u'5' && (beyondHalf || value % 2 == 1)))
            ++value;
    }
    if (match.capturedView(1) == u"-")
        value = -value;
    // Checked after rounding and sign: 32767.5 becomes 32768 and is refused, -32768.5 becomes
    // -32768 and passes.
    if (value < -32768 || value > 32767)
        return std::nullopt;
    return static_cast<qint16>(value);
}

bool IsUserVolume(const QString &rootPath, const QByteArray &fileSystemType)
{
    if (rootPath == QDir::rootPath())
        return true;
    // Kernel interfaces, memory, container layers and desktop helpers: nothing to burn from.
    static const QByteArrayList pseudoTypes = {
        "autofs",     "binfmt_misc", "bpf",      "cgroup",   "cgroup2",   "configfs",
        "debugfs",    "devpts",      "devtmpfs", "efivarfs", "fusectl",   "hugetlbfs",
        "mqueue",     "nsfs",        "overlay",  "proc",     "pstore",    "ramfs",
        "rpc_pipefs", "securityfs",  "selinuxfs", "squashfs", "sysfs",    "tmpfs",
        "tracefs",    "fuse.gvfsd-fuse", "fuse.lxcfs", "fuse.portal",
    };
    if (pseudoTypes.contains(fileSystemType))
        return false;
    static const QStringList systemFolders = {
        QStringLiteral("/proc"), QStringLiteral("/sys"),  QStringLiteral("/dev"),
        QStringLiteral("/run"),  QStringLiteral("/snap"), QStringLiteral("/boot/efi"),
        QStringLiteral("/var/lib/docker"),
    };
    const bool removableMedia = rootPath == u"/run/media" || rootPath.startsWith(u"/run/media/");
    for (const QString &folder : systemFolders) {
        // Equality catches the folder itself, the prefix with its slash what lies below.
        if ((rootPath == folder || rootPath.startsWith(folder + u'/')) && !removableMedia)
            return false;
    }
    return true;
}
