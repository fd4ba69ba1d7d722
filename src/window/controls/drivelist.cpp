// SPDX-License-Identifier: MIT
#include "drivelist.h"

#include "core/names.h"
#include "core/nativenames.h"
#include "core/volumes.h"

#include <QDir>
#include <QStorageInfo>

namespace {
QString nativeRoot(const QString &root)
{
    return QDir::toNativeSeparators(root);
}
}

DriveList::DriveList(QWidget *parent) : QComboBox(parent)
{
    // The system's list of volumes, not the volumes themselves: a volume that does not answer
    // would hold up the window's start.
    QList<MountedVolume> mounted;
    for (const platform::MountedVolume &volume : platform::mountedVolumes()) {
        mounted.append({QDir::fromNativeSeparators(displayName(volume.root)),
                        QByteArray::fromStdString(volume.fileSystemType), displayName(volume.label)});
    }
    for (const MountedVolume &volume : offeredVolumes(mounted))
        addDrive(nativeRoot(volume.rootPath), volume.label);
    connect(this, &QComboBox::activated, this, &DriveList::choose);
}

QString DriveList::drive() const
{
    return chosen;
}

void DriveList::setDrive(const QString &root)
{
    const int index = findData(nativeRoot(root));
    if (index >= 0)
        choose(index);
}

void DriveList::showDriveOf(const QString &folder)
{
    // The drive is the longest offered root that holds the folder.
    const QString target = QDir::toNativeSeparators(folder);
    int best = -1;
    for (int i = 0; i < count(); ++i) {
        const QString root = itemData(i).toString();
        const bool holds = target == root || target.startsWith(withTrailingSeparator(root));
        if (holds && (best < 0 || root.size() > itemData(best).toString().size()))
            best = i;
    }
    if (best < 0) {
        addDrive(nativeRoot(QStorageInfo(folder).rootPath()), QString());
        best = count() - 1;
    }
    setCurrentIndex(best);
    chosen = itemData(best).toString();
}

void DriveList::setDrives(const QStringList &roots)
{
    clear();
    for (const QString &root : roots)
        addDrive(nativeRoot(root), QString());
    // Keeps the chosen drive when it is offered, and the first one otherwise.
    setCurrentIndex(qMax(0, findData(chosen)));
    chosen = currentData().toString();
}

void DriveList::addDrive(const QString &root, const QString &label)
{
    const bool labelled = !label.isEmpty() && label != root;
    addItem(labelled ? QStringLiteral("%1  [%2]").arg(root, label) : root, root);
}

void DriveList::choose(int index)
{
    setCurrentIndex(index);
    if (itemData(index).toString() == chosen) {
        Q_EMIT chosenAgain();
        return;
    }
    chosen = itemData(index).toString();
    Q_EMIT changed();
}
