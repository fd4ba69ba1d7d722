// SPDX-License-Identifier: MIT
#include "helplauncher.h"

#include "core/names.h"
#include "core/nativenames.h"
#include "platform/shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
const QString pageName = QStringLiteral("brevitool.htm");
}

QString HelpLauncher::page()
{
    const QString here = withTrailingSeparator(QDir::toNativeSeparators(QDir::currentPath()))
        + pageName;
    if (QFile::exists(here))
        return here;
    const QDir program(QCoreApplication::applicationDirPath());
    for (const QString &shipped : {program.filePath(pageName),
                                   program.filePath(QStringLiteral(BREVITOOL_DATA_FROM_PROGRAM "/") + pageName)}) {
        if (QFile::exists(shipped))
            return QDir::toNativeSeparators(QDir::cleanPath(shipped));
    }
    return here;
}

HelpLauncher::Outcome HelpLauncher::open(std::uintptr_t owner)
{
    // The desktop is asked which program opens an HTML document, so one is written for it:
    // in a private folder of its own, which goes with everything in it on every way out.
    QTemporaryDir privateFolder(QDir::tempPath() + QStringLiteral("/brevitool-help-XXXXXX"));
    const QString placeholder = privateFolder.filePath(QStringLiteral("temphtm.HTM"));
    QFile document(placeholder);
    if (privateFolder.isValid() && document.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        document.write("<HTML> <\\HTML>\r\n");
        document.close();
    }

    const platform::DocumentHandler browser(nativeName(placeholder));
    if (!browser.found())
        return Outcome::NoBrowser;
    if (!browser.open(platform::PageAddress(nativeName(page())), owner))
        return Outcome::NotOpened;
    return Outcome::Opened;
}
