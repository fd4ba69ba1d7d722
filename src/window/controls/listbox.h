#pragma once

#include <QListView>
#include <QStringList>

class EntryModel;

// An unsorted list box with one selected entry at most. Every row has the height of one line,
// so it stays fast with a hundred thousand entries. Click is raised for every pick the user
// makes, by mouse or keyboard.
class ListBox : public QListView
{
    Q_OBJECT

public:
    explicit ListBox(QWidget *parent = nullptr);

    void Clear();
    void AddItems(const QStringList &entries);

    qsizetype ListCount() const;
    QString List(qsizetype index) const;
    const QStringList &entries() const;
    int ListIndex() const;

Q_SIGNALS:
    void Click();

protected:
    void selectionChanged(const QItemSelection &selected,
                          const QItemSelection &deselected) override;
    void mousePressEvent(QMouseEvent *event) override;

    // Replaces every entry at once.
    void setEntries(QStringList entries);

private:
    EntryModel *entryModel;
};
