// SPDX-License-Identifier: MIT
// The commands that list a folder again, and the name-length limit: each reads the folder into
// the file list, has the listing pick the long names, and puts them into the list box.

#include "searcher.h"

#include "busycursor.h"
#include "fixedsize.h"
#include "controls/drivelist.h"
#include "controls/filelist.h"
#include "controls/folderlist.h"
#include "controls/textbox.h"
#include "platform/files.h"

#include <QApplication>
#include <QInputDialog>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>

namespace {
// The font of the title bars: the desktop theme's, or else the user's font in bold, as most
// window managers draw titles.
QFont titleBarFont()
{
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    if (font == QApplication::font())
        font.setBold(true);
    return font;
}

// The width a dialog needs to show its whole title in the title bar's font, but no more than
// the screen's width. Title bars centre the title on the whole bar and put up to four buttons
// (menu, minimise, maximise, close) at one side: the title gets that room at both sides.
int widthForTitle(const QWidget *dialog)
{
    const QFontMetrics titleFont(titleBarFont());
    const int button = dialog->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, dialog);
    const int room = 2 * 4 * qMax(button, titleFont.height());
    return qMin(titleFont.horizontalAdvance(dialog->windowTitle()) + room,
                dialog->screen()->availableGeometry().width());
}
}

// Points the file list at the open folder, read afresh, and lists its paths from there. When the
// open folder cannot be read, the folder listed so far is read again.
void Searcher::followFolder()
{
    if (!fileList->setPath(folderList->nativePath()))
        fileList->reread();
    listing.setFolder(fileList->nativePath());
}

// Drops the name being edited and the listing.
void Searcher::clearListing()
{
    nameEdit->setText(QString());
    longNames->clear();
}

// Drops the name being edited and the listing, and reads the folder again.
void Searcher::resetListing()
{
    clearListing();
    fileList->reread();
}

// Appends every file name that is at least threshold characters long.
void Searcher::listLongNames(int threshold)
{
    longNames->appendEntries(LongNameListing::namesAtLeast(fileList->nativeEntries(), threshold));
    indexListedFolder(QString());
}

// Appends folder and name of every file whose whole path reaches the limit.
void Searcher::listLongPaths()
{
    longNames->appendEntries(listing.longPaths(fileList->nativeEntries()));
    indexListedFolder(listing.folder());
}

void Searcher::driveChanged()
{
    const BusyCursor busy;
    const platform::NativeString open = folderList->nativePath();
    if (!folderList->setPath(driveList->drive())) {
        driveList->showDriveOf(folderList->path());
        return;
    }
    // Opening another folder runs the whole folder change, its listing too, inside setPath();
    // the root that is open already is only read again.
    if (!open.empty() && folderList->nativePath() != open)
        return;
    resetListing();
    listLongNames(listing.limit());
}

// Picking the drive already shown changes nothing while the folder shown can be read; once it
// cannot, or is gone, the pick is the way out of it, to the drive's root.
void Searcher::driveChosenAgain()
{
    platform::Folder shown;
    if (!folderList->nativePath().empty() && platform::Folder::open(folderList->nativePath(), shown))
        return;
    driveChanged();
}

void Searcher::folderChanged()
{
    const BusyCursor busy;
    longNames->clear();
    followFolder();
    clearListing();
    listLongNames(listing.limit());
}

// "Add Paths": folder and name of every file whose whole path reaches the limit.
void Searcher::addPathsClicked()
{
    const BusyCursor busy;
    longNames->clear();
    followFolder();
    clearListing();
    listLongPaths();
}

// "Del Paths": bare names again, as after a change of folder.
void Searcher::delPathsClicked()
{
    folderChanged();
}

void Searcher::lengthTriggered()
{
    QInputDialog dialog(this);
    dialog.setWindowTitle(tr("New FileName Length (Joliet = 64 & Romeo = 126)"));
    dialog.setLabelText(tr("Enter a New FileName Length"));
    dialog.setTextValue(QString::number(listing.limit()));
    // A fixed size, which the dialog's layout (made by sizeHint()) leaves alone: the window
    // manager then offers no maximise button and no border to drag.
    const QSize fixed(qMax(dialog.sizeHint().width(), widthForTitle(&dialog)), dialog.sizeHint().height());
    dialog.layout()->setSizeConstraint(QLayout::SetNoConstraint);
    dialog.setFixedSize(fixed);
    keepFixedSize(&dialog);
    if (dialog.exec() != QDialog::Accepted || !listing.takeLimit(dialog.textValue()))
        return;
    const BusyCursor busy;
    resetListing();
    listLongNames(listing.limit());
}

// A folder that cannot be opened leaves every list on the last folder that could be read.
void Searcher::showRefusedFolder(const QString &folder, const QString &reason)
{
    // A current folder that was removed has no path any more.
    const QString text = folder.isEmpty()
        ? tr("The current folder cannot be opened: %1").arg(reason)
        : tr("The folder %1 cannot be opened: %2").arg(folder, reason);
    // The refusal comes in the middle of a listing; the message gets the ordinary pointer.
    const OrdinaryPointer pointer;
    QMessageBox::warning(this, tr("Folder Not Opened"), text);
}
