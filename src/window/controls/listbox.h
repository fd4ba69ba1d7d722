#pragma once

#include <QListView>
#include <QStringList>

class EntryModel;

// An unsorted list box with one selected entry at most. Every row has the height of one line,
// so it stays fast with a hundred thousand entries. picked() is raised for every pick the user
// makes, by mouse or keyboard.
class ListBox : public QListView
{
    Q_OBJECT

public:
    explicit ListBox(QWidget *parent = nullptr);

    void clear();
    void appendEntries(const QStringList &entries);

    qsizetype count() const;
    QString entry(qsizetype index) const;
    const QStringList &entries() const;
    int currentRow() const;

Q_SIGNALS:
    void picked();

protected:
    void selectionChanged(const QItemSelection &selected,
                          const QItemSelection &deselected) override;
    void mousePressEvent(QMouseEvent *event) override;

    // Replaces every entry at once.
    void setEntries(QStringList entries);

private:
    EntryModel *entryModel;
};
