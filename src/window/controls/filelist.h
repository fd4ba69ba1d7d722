#pragma once

#include "listbox.h"

#include <optional>

// The file list: the names, without folder, of every file of one folder (hidden files and
// links to files too; no folders, FIFOs, sockets or devices), in case-insensitive name order.
class FileList : public ListBox
{
    Q_OBJECT

public:
    explicit FileList(QWidget *parent = nullptr);

    QString path() const;
    // Shows the files of that folder. A folder that cannot be read raises pathRefused() instead
    // and leaves the list as it was.
    bool setPath(const QString &folder);
    // Reads the folder again, so that files created, removed or renamed since show as they are.
    void reread();

Q_SIGNALS:
    void pathRefused(const QString &folder, const QString &reason);

private:
    std::optional<QStringList> readSorted(const QString &path, QString *problem = nullptr);

    QString folder;
    struct
    {
        QString folder;
        QStringList names;  // as the file system gave them
        QStringList sorted;
    } lastRead;
};
