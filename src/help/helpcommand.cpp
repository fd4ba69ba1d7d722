// "&Help": open the program's help page in the browser the desktop associates with HTML.

#include "window/searcher.h"

#include "core/names.h"
#include "core/nativenames.h"
#include "platform/shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>

namespace {
const QString pageName = QStringLiteral("brevitool.htm");

// The page in the current folder, as the user may keep an edited one there; otherwise the
// copy that ships beside the program (in the build tree) or in its data folder (installed).
QString helpPage()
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
}

void Searcher::helpTriggered()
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
    const platform::NativeString address = platform::PageAddress(nativeName(helpPage()));
    if (!browser.found())
        QMessageBox::warning(this, QStringLiteral("Browser Not Found"),
                             QStringLiteral("Could not find associated Browser"));
    else if (!browser.open(address, winId()))
        QMessageBox::warning(this, QStringLiteral("URL Failed"),
                             QStringLiteral("Web Page not Opened"));
}
