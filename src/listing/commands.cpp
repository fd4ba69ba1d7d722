// The commands that list a folder again, and the name-length limit.

#include "window/searcher.h"

#include "helpers/module2.h"
#include "window/controls/drivelist.h"
#include "window/controls/filelist.h"
#include "window/controls/folderlist.h"

#include <QInputDialog>
#include <QMessageBox>

void Searcher::Drive1Change()
{
    // Opening the drive's root runs the whole folder change inside this call.
    if (!Dir1->setPath(Drive1->Drive())) {
        Drive1->showDriveOf(Dir1->Path());
        return;
    }
    ResetListing();
    ListLongNames(NameLimit);
}

void Searcher::Dir1Change()
{
    List1->Clear();
    FollowFolder();
    ResetListing();
    ListLongNames(NameLimit);
}

// "Add Paths": folder and name of every file whose whole path reaches the limit.
void Searcher::Command2Click()
{
    List1->Clear();
    FollowFolder();
    ResetListing();
    ListLongPaths();
}

// "Del Paths": bare names again, as after a change of folder.
void Searcher::Command3Click()
{
    Dir1Change();
}

void Searcher::LengthMnuClick()
{
    bool confirmed = false;
    const QString reply = QInputDialog::getText(
        this, QStringLiteral("New FileName Length (Joliet = 64 & Romeo = 126)"),
        QStringLiteral("Enter a New FileName Length"), QLineEdit::Normal,
        QString::number(NameLimit), &confirmed);
    const std::optional<qint16> limit = ParseNameLimit(confirmed ? reply : QString());
    if (!limit)
        return;
    NameLimit = *limit;
    ResetListing();
    ListLongNames(NameLimit);
}

// A folder that cannot be opened leaves every list on the last folder that could be read.
void Searcher::showRefusedFolder(const QString &folder, const QString &reason)
{
    QMessageBox::warning(this, QStringLiteral("Folder Not Opened"),
                         QStringLiteral("The folder %1 cannot be opened: %2")
                             .arg(folder, reason));
}
