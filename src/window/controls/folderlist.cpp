#include "folderlist.h"

#include "helpers/names.h"
#include "platform/files.h"

#include <QDir>
#include <QStandardItemModel>

namespace {
constexpr int PathRole = Qt::UserRole + 1;

QString nativeFolder(const QString &folder)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(folder).absolutePath()));
}

QStandardItem *folderItem(const QIcon &icon, const QString &label, const QString &path)
{
    auto *item = new QStandardItem(icon, label);
    item->setData(path, PathRole);
    item->setEditable(false);
    return item;
}
}

FolderList::FolderList(QWidget *parent)
    : QTreeView(parent), folders(new QStandardItemModel(this))
{
    setModel(folders);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(fontMetrics().averageCharWidth() * 2);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(true);
    connect(this, &QAbstractItemView::activated, this, &FolderList::openActivated);
}

QString FolderList::path() const
{
    return openFolder;
}

bool FolderList::setPath(const QString &folder)
{
    const QString target = nativeFolder(folder);
    QString problem;
    std::optional<QStringList> subfolders =
        platform::ReadFolder(target, platform::EntryKind::Folders, &problem);
    if (!subfolders) {
        Q_EMIT pathRefused(target, problem);
        return false;
    }

    QStringList chain;
    for (QDir up(target);; ) {
        chain.prepend(QDir::toNativeSeparators(up.absolutePath()));
        if (up.isRoot() || !up.cdUp())
            break;
    }
    sortByNameIgnoringCase(*subfolders);

    folders->clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    QStandardItem *parent = folders->invisibleRootItem();
    for (const QString &link : chain) {
        const QString label = QDir(link).isRoot() ? link : QDir(link).dirName();
        QStandardItem *item = folderItem(openIcon, label, link);
        parent->appendRow(item);
        parent = item;
    }
    for (const QString &name : *subfolders)
        parent->appendRow(folderItem(closedIcon, name, withTrailingSeparator(target) + name));
    expandAll();
    setCurrentIndex(parent->index());

    const bool moved = !openFolder.isEmpty() && target != openFolder;
    openFolder = target;
    if (moved)
        Q_EMIT changed();
    return true;
}

void FolderList::openActivated(const QModelIndex &index)
{
    setPath(index.data(PathRole).toString());
}
