#include "volume.h"

#include <QProcess>
#include <QStandardPaths>

QString runToEnd(const QString &program, const QStringList &arguments,
                 const QStringList &environment)
{
    const QString found = QStandardPaths::findExecutable(program).isEmpty()
        ? QStandardPaths::findExecutable(program, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
        : QStandardPaths::findExecutable(program);
    if (found.isEmpty())
        return program + QStringLiteral(" is not installed");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LD_PRELOAD"));
    env.remove(QStringLiteral("BREVITOOL_FAKE_FS"));
    for (const QString &setting : environment)
        env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(found, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return QStringLiteral("%1 %2 failed: %3").arg(program, arguments.join(QLatin1Char(' ')),
                                                     QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
    return {};
}

// A volume made in an image file and mounted in a temporary folder, the way a desktop mounts
// a stick: FAT, exFAT or NTFS through their FUSE drivers, or FAT through the kernel.
