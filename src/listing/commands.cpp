// The commands that list a folder again, and the name-length limit.

#include "window/searcher.h"

#include "helpers/limit.h"
#include "window/controls/drivelist.h"
#include "window/controls/filelist.h"
#include "window/controls/folderlist.h"

#include <QInputDialog>
#include <QMessageBox>

void Searcher::driveChanged()
{
    // Opening the drive's root runs the whole folder change inside this call.
    if (!folderList->setPath(driveList->drive())) {
        driveList->showDriveOf(folderList->path());
        return;
    }
    resetListing();
    listLongNames(limit);
}

void Searcher::folderChanged()
{
    longNames->clear();
    followFolder();
    resetListing();
    listLongNames(limit);
}

// "Add Paths": folder and name of every file whose whole path reaches the limit.
void Searcher::addPathsClicked()
{
    longNames->clear();
    followFolder();
    resetListing();
    listLongPaths();
}

// "Del Paths": bare names again, as after a change of folder.
void Searcher::delPathsClicked()
{
    folderChanged();
}

void Searcher::lengthTriggered()
{
    bool confirmed = false;
    const QString reply = QInputDialog::getText(
        this, QStringLiteral("New FileName Length (Joliet = 64 & Romeo = 126)"),
        QStringLiteral("Enter a New FileName Length"), QLineEdit::Normal,
        QString::number(limit), &confirmed);
    const std::optional<qint16> newLimit = parseNameLimit(confirmed ? reply : QString());
    if (!newLimit)
        return;
    limit = *newLimit;
    resetListing();
    listLongNames(limit);
}

// A folder that cannot be opened leaves every list on the last folder that could be read.
void Searcher::showRefusedFolder(const QString &folder, const QString &reason)
{
    QMessageBox::warning(this, QStringLiteral("Folder Not Opened"),
                         QStringLiteral("The folder %1 cannot be opened: %2")
                             .arg(folder, reason));
}
