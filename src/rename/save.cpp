// "Save": back the picked file up into the "Backup" subfolder, then give it the edited name.

#include "window/searcher.h"

#include "helpers/module2.h"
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

void Searcher::Command1Click()
{
    const QString backupFolder = FolderPath + QStringLiteral("Backup");
    QDir().mkdir(backupFolder);

    const int picked = List1->ListIndex();
    if (picked >= 0) {
        // The picked file goes by its exact listed name, spaces and all; only a folder that
        // the entry carries is dropped.
        const QString entry = List1->List(picked);
        const QString name = entry.mid(entry.lastIndexOf(QDir::separator()) + 1);
        const QString file = FolderPath + name;
        copyWithProgress(this, file, WithTrailingSeparator(backupFolder) + name);
        platform::RenameWithoutReplacing(file, FolderPath + FileNamePart(Text1->Text()));
    }

    Text1->setText(QString());
    List1->Clear();
    File1->Refresh();
    ListLongNames(60);
}
