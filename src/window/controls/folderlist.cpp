#include "folderlist.h"

#include "core/nativenames.h"

#include <QDir>
#include <QStandardItemModel>

Q_DECLARE_METATYPE(platform::NativeString)

namespace {
constexpr int PathRole = Qt::UserRole + 1;

QStandardItem *folderItem(const QIcon &icon, const QString &label,
                          const platform::NativeString &path)
{
    auto *item = new QStandardItem(icon, label);
    item->setData(QVariant::fromValue(path), PathRole);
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
    return displayName(openFolder);
}

bool FolderList::setPath(const QString &folder)
{
    return setNativePath(
        nativeName(QDir::toNativeSeparators(QDir::cleanPath(QDir(folder).absolutePath()))));
}

bool FolderList::setNativePath(const platform::NativeString &target)
{
    std::vector<platform::NativeString> found;
    if (const platform::Status status =
            platform::readFolder(target, platform::EntryKind::Folders, found); !status) {
        Q_EMIT pathRefused(displayName(target), QString::fromStdString(status.reason()));
        return false;
    }
    NativeNames subfolders;
    for (const platform::NativeString &name : found)
        subfolders.append(name);
    subfolders.sortIgnoringCase();

    folders->clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    QStandardItem *parent = folders->invisibleRootItem();
    const std::vector<platform::NativeString> chain = foldersFromRoot(target);
    for (const platform::NativeString &link : chain) {
        const platform::NativeStringView label = &link == &chain.front() ? link : nativeNamePart(link);
        QStandardItem *item = folderItem(openIcon, displayName(label), link);
        parent->appendRow(item);
        parent = item;
    }
    for (qsizetype i = 0; i < subfolders.size(); ++i) {
        const platform::NativeStringView name = subfolders.at(i);
        parent->appendRow(folderItem(closedIcon, displayName(name), nativeJoined(target, name)));
    }
    expandAll();
    setCurrentIndex(parent->index());

    const bool moved = !openFolder.empty() && target != openFolder;
    openFolder = target;
    openSubfolders = std::move(subfolders);
    if (moved)
        Q_EMIT changed();
    return true;
}

void FolderList::openActivated(const QModelIndex &index)
{
    setNativePath(index.data(PathRole).value<platform::NativeString>());
}
