// SPDX-License-Identifier: MIT
#include "folderlist.h"

#include "core/nativenames.h"

#include <QDir>
#include <QAbstractItemModel>

// Shows the path to one open folder as a nested chain of rows, with that folder's subfolders
// beneath it. Both setPath() and an activated row end in setNativePath(), which opens and reads
// the folder before it touches what is shown. It then hands the sorted names to the model through
// show(), and the view asks the model for each row's text, icon and path as needed. The model
// keeps no object per row: a single number identifies a row, and its parent, text and path are
// worked out from that number. The declaration here lets a QVariant carry a native path out of the
// model.
Q_DECLARE_METATYPE(platform::NativeString)

namespace {
constexpr int PathRole = Qt::UserRole + 1;
}

// The folder list's rows as a tree: the chain of folders from the root, each the only child of
// the one before, and the open folder's subfolders as the children of the last. A row's text
// and path are made only when the view asks for them, for the rows in sight, so a folder of a
// million subfolders costs the list their names and no more.
class FolderModel : public QAbstractItemModel
{
public:
    using QAbstractItemModel::QAbstractItemModel;

    void show(const platform::NativeString &folder, NativeNames openSubfolders,
              const QIcon &openIcon, const QIcon &closedIcon)
    {
        // The same number can mean another folder once the chain or the names change, so the view
        // must drop all its indexes and ask again.
        beginResetModel();
        openPath = folder;
        chain = foldersFromRoot(folder);
        subfolders = std::move(openSubfolders);
        open = openIcon;
        closed = closedIcon;
        endResetModel();
    }

    const NativeNames &openSubfolders() const { return subfolders; }
    QModelIndex openFolder() const { return chain.empty() ? QModelIndex() : node(chain.size() - 1); }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override
    {
        if (column != 0 || row < 0 || row >= rowCount(parent))
            return {};
        // The top level has one row, the root. The bounds check above has already turned away an
        // empty chain.
        if (!parent.isValid())
            return node(0);
        const std::size_t above = parent.internalId();
        // With a chain of 3 the chain has ids 0 to 2 and the subfolders start at 3. Row 0 under id
        // 0 is id 1, while row 2 under id 2, the open folder, is id 3 + 2 = 5.
        return node(above + 1 < chain.size() ? above + 1 : chain.size() + std::size_t(row));
    }

    QModelIndex parent(const QModelIndex &child) const override
    {
        if (!child.isValid() || child.internalId() == 0)
            return {};
        // The reverse of index(): with a chain of 3, id 2 gives min(2, 3) - 1 = 1, and the
        // subfolder with id 5 gives min(5, 3) - 1 = 2, the open folder.
        return node(std::min<std::size_t>(child.internalId(), chain.size()) - 1);
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        if (!parent.isValid())
            return chain.empty() ? 0 : 1;
        const std::size_t above = parent.internalId();
        if (above + 1 < chain.size())
            return 1;
        // Only the last folder of the chain has the subfolders as children. A subfolder's own id
        // lies past the chain, so it is a leaf.
        return above + 1 == chain.size() ? int(subfolders.size()) : 0;
    }

    int columnCount(const QModelIndex & = {}) const override { return 1; }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        const std::size_t at = index.internalId();
        const bool inChain = at < chain.size();
        switch (role) {
        case Qt::DisplayRole:
            if (!inChain)
                return displayName(subfolder(at));
            // The root is shown by its whole path, the folders after it by their last part alone.
            return displayName(at == 0 ? platform::NativeStringView(chain[0]) : nativeNamePart(chain[at]));
        case Qt::DecorationRole:
            return inChain ? open : closed;
        case PathRole:
            return QVariant::fromValue(inChain ? chain[at] : nativeJoined(openPath, subfolder(at)));
        default:
            return {};
        }
    }

private:
    // Rows are numbered from the root down the chain, then through the subfolders; the
    // number is the row's internal id, the row within its parent follows from it.
    QModelIndex node(std::size_t at) const
    {
        return createIndex(at < chain.size() ? 0 : int(at - chain.size()), 0, quintptr(at));
    }
    platform::NativeStringView subfolder(std::size_t at) const
    {
        return subfolders.at(qsizetype(at - chain.size()));
    }

    platform::NativeString openPath;
    std::vector<platform::NativeString> chain;
    NativeNames subfolders;
    QIcon open, closed;
};

FolderList::FolderList(QWidget *parent)
    : QTreeView(parent), folders(new FolderModel(this))
{
    setModel(folders);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    // This stops the user from folding the chain away; expandAll() in setNativePath() still works.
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
    // A relative path is taken from the process's current folder, and . and .. are resolved in the
    // text alone, so /a/b/../c becomes /a/c.
    return setNativePath(
        nativeName(QDir::toNativeSeparators(QDir::cleanPath(QDir(folder).absolutePath()))));
}

bool FolderList::setNativePath(const platform::NativeString &target)
{
    // The read goes into locals, so a failure to open or to read returns before the model, the
    // view or openFolder has changed.
    NativeNames subfolders;
    platform::Folder opened;
    platform::Status status = platform::Folder::open(target, opened);
    if (status) {
        status = opened.read(platform::EntryKind::Folders,
                             [&subfolders](platform::NativeStringView name) { subfolders.append(name); });
    }
    if (!status) {
        Q_EMIT pathRefused(displayName(target), QString::fromStdString(status.reason()));
        return false;
    }
    // Row numbers are positions in this list, so it is sorted before the model takes it over.
    subfolders.sortIgnoringCase();

    folders->show(target, std::move(subfolders),
                  style()->standardIcon(QStyle::SP_DirOpenIcon),
                  style()->standardIcon(QStyle::SP_DirClosedIcon));
    // The reset in show() makes the view forget which rows were expanded, and without this only
    // the root would be in view.
    expandAll();
    setCurrentIndex(folders->openFolder());

    // Neither the first folder opened nor the same folder opened again counts as a move, though
    // both refill the list. openFolder is set before the signal, so a slot that calls path() gets
    // the new folder.
    const bool moved = !openFolder.empty() && target != openFolder;
    openFolder = target;
    if (moved)
        Q_EMIT changed();
    return true;
}

void FolderList::openActivated(const QModelIndex &index)
{
    // The path is copied out of the row first, as the model reset during the call makes the index
    // invalid.
    setNativePath(index.data(PathRole).value<platform::NativeString>());
}

const NativeNames &FolderList::subfolders() const
{
    return folders->openSubfolders();
}
