// "Save": back the picked file up into the "Backup" subfolder, then give it the edited name.

#include "window/searcher.h"

#include "helpers/names.h"
#include "platform/files.h"
#include "window/controls/filelist.h"
#include "window/controls/textbox.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>

namespace {
// Copies a file, showing a progress dialog while a large copy takes its time.
bool copyWithProgress(QWidget *window, const QString &from, const QString &to)
{
    QProgressDialog dialog(QStringLiteral("Copying %1 into Backup").arg(QFileInfo(from).fileName()),
                           QString(), 0, 1000, window);
    dialog.setWindowTitle(QStringLiteral("Brevitool"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(500);
    dialog.setAutoReset(false);
    dialog.setValue(0); // the minimum duration counts from here
    return platform::CopyToNewFile(from, to, [&dialog](qint64 done, qint64 total) {
        // setValue shows the dialog once the copy has run for its minimum duration, and
        // lets the window paint meanwhile.
        dialog.setValue(total > 0 ? int(done * 1000 / total) : 1000);
    });
}
}

void Searcher::saveClicked()
{
    const QString backupFolder = listedFolder + QStringLiteral("Backup");
    QDir().mkdir(backupFolder);

    const int picked = longNames->currentRow();
    if (picked >= 0) {
        // The picked file goes by its exact listed name, spaces and all; only a folder that
        // the entry carries is dropped.
        const QString entry = longNames->entry(picked);
        const QString name = entry.mid(entry.lastIndexOf(QDir::separator()) + 1);
        const QString file = listedFolder + name;
        copyWithProgress(this, file, withTrailingSeparator(backupFolder) + name);
        platform::RenameWithoutReplacing(file, listedFolder + fileNamePart(nameEdit->text()));
    }

    nameEdit->setText(QString());
    longNames->clear();
    fileList->reread();
    listLongNames(60);
}
