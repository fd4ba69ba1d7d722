// SPDX-License-Identifier: MIT
#pragma once

#include "core/nativenames.h"

#include <QListView>
#include <QStringList>

class EntryModel;

// An unsorted list box with one selected entry at most. Each entry keeps the exact native
// text it was given (a name, or a folder and a name), so two files whose names read alike stay
// two entries; a row shows the bytes of its entry that are not UTF-8 as \xNN, so that they
// look apart too. Every row has the height of one line and only the rows in
// sight are turned into text, so it stays fast with a million entries. picked() is raised for
// every pick the user makes, by mouse or keyboard. An entry too long for the box shows whole in
// a tooltip, and Left and Right scroll it into view.
class ListBox : public QListView
{
    Q_OBJECT

public:
    explicit ListBox(QWidget *parent = nullptr);

    void clear();
    void appendEntries(NativeNames entries);

    qsizetype count() const;
    QString entry(qsizetype index) const;          // its text, as displayName() makes it
    platform::NativeStringView nativeEntry(qsizetype index) const;
    const NativeNames &nativeEntries() const;
    QStringList entries() const;                   // every entry's text
    int currentRow() const;

Q_SIGNALS:
    void picked();
    // The user asks for the menu of the picked entry: a click on it, or from the keyboard the
    // menu key or Shift+F10 while it is picked. The menu is to open at that place on the screen.
    void menuRequested(const QPoint &globalAt, bool fromKeyboard);

protected:
    void selectionChanged(const QItemSelection &selected,
                          const QItemSelection &deselected) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

    // Replaces every entry at once.
    void setEntries(NativeNames entries);

private:
    EntryModel *entryModel;
};
