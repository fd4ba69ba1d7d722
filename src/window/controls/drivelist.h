// SPDX-License-Identifier: MIT
#pragma once

#include <QComboBox>

// The drive list: the volumes a person would pick, each named by its root, the root folder
// always among them. changed() is raised when the user picks another drive, chosenAgain() when
// the user picks the drive already shown.
class DriveList : public QComboBox
{
    Q_OBJECT

public:
    explicit DriveList(QWidget *parent = nullptr);

    // The chosen drive's root, in a form that the folder list's setPath() accepts.
    QString drive() const;
    // Chooses a drive as the user would, raising changed() or chosenAgain().
    void setDrive(const QString &root);
    // Chooses the drive that holds a folder, without raising changed().
    void showDriveOf(const QString &folder);
    // Offers these roots instead of the mounted volumes, without raising changed().
    void setDrives(const QStringList &roots);

Q_SIGNALS:
    void changed();
    void chosenAgain();

private:
    void addDrive(const QString &root, const QString &label);
    void choose(int index);

    QString chosen;
};
