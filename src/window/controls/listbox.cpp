// SPDX-License-Identifier: MIT
#include "listbox.h"

#include "core/names.h"

#include <QAbstractListModel>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QStyledItemDelegate>

// The entries as a flat list model. It remembers its entry with the most characters, whose
// width stands for every row's, so the view measures one text instead of all of them.
class EntryModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(entries.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole && index.row() < entries.size())
            return distinctName(entries.at(index.row()));
        return {};
    }

    void append(const NativeNames &more)
    {
        if (more.isEmpty())
            return;
        beginInsertRows({}, int(entries.size()), int(entries.size() + more.size() - 1));
        for (qsizetype i = 0; i < more.size(); ++i) {
            entries.append(more.at(i));
            noteWidest(entries.size() - 1);
        }
        endInsertRows();
    }

    void replace(NativeNames all)
    {
        beginResetModel();
        entries = std::move(all);
        widestLength = -1;
        for (qsizetype i = 0; i < entries.size(); ++i)
            noteWidest(i);
        endResetModel();
    }

    QString widest() const { return widestLength < 0 ? QString() : distinctName(entries.at(widestRow)); }

    NativeNames entries;

private:
    void noteWidest(qsizetype row)
    {
        // A plain name is measured without building its text.
        const platform::NativeStringView entry = entries.at(row);
        const qsizetype length = isAsciiText(entry) ? qsizetype(entry.size()) : distinctName(entry).size();
        if (length > widestLength) {
            widestLength = length;
            widestRow = row;
        }
    }

    qsizetype widestRow = 0;
    qsizetype widestLength = -1;
};

namespace {
bool isMove(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

// Sizes every row like the widest entry, so the horizontal scroll bar reaches every name.
class WidestEntryDelegate : public QStyledItemDelegate
{
public:
    WidestEntryDelegate(const EntryModel *model, QObject *parent)
        : QStyledItemDelegate(parent), entryModel(model) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem widest(option);
        initStyleOption(&widest, index);
        widest.text = entryModel->widest();
        const QWidget *view = option.widget;
        return view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &widest, {}, view);
    }

private:
    const EntryModel *entryModel;
};
}

ListBox::ListBox(QWidget *parent) : QListView(parent), entryModel(new EntryModel(this))
{
    setModel(entryModel);
    setItemDelegate(new WidestEntryDelegate(entryModel, this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideNone);
}

void ListBox::clear()
{
    entryModel->replace({});
}

void ListBox::appendEntries(NativeNames entries)
{
    // Entries for an empty box are taken as they are, without a copy.
    if (count() == 0)
        entryModel->replace(std::move(entries));
    else
        entryModel->append(entries);
}

void ListBox::setEntries(NativeNames entries)
{
    entryModel->replace(std::move(entries));
}

qsizetype ListBox::count() const
{
    return entryModel->entries.size();
}

QString ListBox::entry(qsizetype index) const
{
    return index >= 0 && index < count() ? displayName(nativeEntry(index)) : QString();
}

platform::NativeStringView ListBox::nativeEntry(qsizetype index) const
{
    return entryModel->entries.at(index);
}

const NativeNames &ListBox::nativeEntries() const
{
    return entryModel->entries;
}

QStringList ListBox::entries() const
{
    QStringList shown;
    for (qsizetype i = 0; i < count(); ++i)
        shown.append(entry(i));
    return shown;
}

int ListBox::currentRow() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void ListBox::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QListView::selectionChanged(selected, deselected);
    if (!selected.isEmpty())
        Q_EMIT picked();
}

void ListBox::mousePressEvent(QMouseEvent *event)
{
    // A click on the entry already selected changes no selection, yet it is a pick all the same.
    const QModelIndex hit = indexAt(event->position().toPoint());
    const bool repick = hit.isValid() && selectionModel()->isSelected(hit);
    QListView::mousePressEvent(event);
    if (repick)
        Q_EMIT picked();
}

void ListBox::keyPressEvent(QKeyEvent *event)
{
    // The list has one column, so Left and Right are free to scroll a long entry into view.
    const bool left = event->key() == Qt::Key_Left, right = event->key() == Qt::Key_Right;
    if ((left || right) && !(event->modifiers() & ~Qt::KeypadModifier)) {
        const int step = 4 * fontMetrics().averageCharWidth();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + (left ? -step : step));
        return;
    }
    // The focus coming to the list makes its first entry current without picking it, so a
    // move that stays on that entry (Home, Up, Page Up) picks it as it would any other.
    const QModelIndex before = currentIndex();
    QListView::keyPressEvent(event);
    const QModelIndex now = currentIndex();
    if (now.isValid() && now == before && !selectionModel()->isSelected(now) && isMove(event))
        selectionModel()->select(now, selectionCommand(now, event));
}

void ListBox::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    const int picked = currentRow();
    if (picked < 0)
        return;
    // A click asks for the menu of the entry under it, which its press has picked; a click
    // beside every entry asks for none. From the keyboard the menu opens beside the entry.
    const QRect entry = visualRect(model()->index(picked, 0));
    if (event->reason() == QContextMenuEvent::Mouse) {
        if (indexAt(event->pos()).row() == picked)
            Q_EMIT menuRequested(event->globalPos(), false);
        return;
    }
    Q_EMIT menuRequested(viewport()->mapToGlobal(entry.bottomLeft()), true);
}

bool ListBox::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QListView::viewportEvent(event);
    // The tooltip shows an entry whole when the box cuts it at either side.
    const auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex hit = indexAt(help->pos());
    const QString text = hit.data(Qt::DisplayRole).toString();
    const QRect row = visualRect(hit);
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const bool cut = row.left() < 0
        || row.left() + fontMetrics().horizontalAdvance(text) + 2 * margin > viewport()->width();
    if (hit.isValid() && cut)
        QToolTip::showText(help->globalPos(), text, viewport(), row);
    else
        QToolTip::hideText();
    return true;
}
