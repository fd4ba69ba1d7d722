// SPDX-License-Identifier: MIT
// brevitool-check: checks whole trees for the names a disc cannot hold.

#include "check/findings.h"
#include "check/namerules.h"
#include "check/printers.h"
#include "check/treewalk.h"
#include "core/limit.h"
#include "plan/plancommand.h"
#include "plan/plangather.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <unistd.h>

namespace {
constexpr int usageError = 2;

int failUsage(const QString &message)
{
    std::fprintf(stderr, "brevitool-check: %s\nTry 'brevitool-check --help' for more information.\n",
                 qPrintable(message));
    return usageError;
}

// Qt decodes the command line, which loses the bytes of an argument that is not UTF-8. Such
// an argument (or the value of --option=VALUE) is handed to the parser as a stand-in: a
// noncharacter and the number of its bytes in `exact`, which exactBytes() gives back.
const QChar standIn(0xfdd0);

QStringList argumentsKeepingBytes(int argc, char **argv, std::vector<std::string> &exact)
{
    QStringList arguments;
    for (int at = 0; at < argc; ++at) {
        std::string_view argument = argv[at];
        QString prefix;
        if (argument.substr(0, 2) == "--" && argument.find('=') != std::string_view::npos) {
            const size_t equals = argument.find('=') + 1;
            prefix = QString::fromUtf8(argument.data(), qsizetype(equals));
            argument.remove_prefix(equals);
        }
        const QString decoded = QString::fromUtf8(argument.data(), qsizetype(argument.size()));
        if (decoded.toUtf8() == QByteArray(argument.data(), qsizetype(argument.size()))
            && !decoded.startsWith(standIn)) {
            arguments.append(prefix + decoded);
        } else {
            arguments.append(prefix + standIn + QString::number(exact.size()));
            exact.emplace_back(argument);
        }
    }
    return arguments;
}

std::string exactBytes(const QString &argument, const std::vector<std::string> &exact)
{
    if (argument.startsWith(standIn))
        return exact[size_t(argument.mid(1).toULongLong())];
    return argument.toStdString();
}

// The text in lines of at most 79 columns, broken between words as Qt breaks the options'
// descriptions; a line break in the text begins a paragraph.
QString wrapped(const QString &text)
{
    constexpr qsizetype width = 79;
    QStringList lines;
    for (const QString &paragraph : text.split(u'\n')) {
        QString line;
        for (const QString &word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
            if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
                lines.append(line);
                line.clear();
            }
            line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
        lines.append(line);
    }
    return lines.join(u'\n');
}

QString targetNames()
{
    QStringList names;
    for (const DiscTarget &target : discTargets())
        names.append(target.name.toString());
    return names.join(QLatin1String(", "));
}
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brevitool-check"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BREVITOOL_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(wrapped(QStringLiteral(
        "Checks every file and folder below each FOLDER for what a disc of the target cannot "
        "record as it stands: long names and paths, folders too deep, entries the disc leaves "
        "out, characters it replaces or cannot record, names that clash when case is ignored or "
        "once the disc has changed them, and names that are not UTF-8.\n"
        "Exit status: 0 when nothing was found, 1 when something was, 2 for a usage error or a "
        "folder that could not be read.")));
    const QCommandLineOption targetOption(QStringLiteral("target"),
        QStringLiteral("Check for a disc or volume of this kind: %1 (default: joliet); several, "
                       "with commas between, for all at once.").arg(targetNames()),
        QStringLiteral("TARGET"), QStringLiteral("joliet"));
    const QCommandLineOption limitOption(QStringLiteral("limit"),
        QStringLiteral("A name is long from N characters (UTF-16 units) on, as in the window, in "
                       "place of the target's length."),
        QStringLiteral("N"));
    const QCommandLineOption pathsOption(QStringLiteral("paths"),
        QStringLiteral("Report every path inside FOLDER of at least N characters (see --limit; "
                       "default %1).").arg(defaultNameLimit));
    const QCommandLineOption formatOption(QStringLiteral("format"),
        QStringLiteral("Write the findings as text (default), csv or json."),
        QStringLiteral("FORMAT"), QStringLiteral("text"));
    const QCommandLineOption jobsOption(QStringLiteral("jobs"),
        QStringLiteral("Read with N threads (default: one a processor)."), QStringLiteral("N"),
        QString::number(QThread::idealThreadCount()));
    const QCommandLineOption planOption(QStringLiteral("plan"),
        QStringLiteral("Write a plan to FILE in place of the findings: a row for each entry to "
                       "rename, with a name the target can hold (csv, or json with --format json). "
                       "Renames nothing."),
        QStringLiteral("FILE"));
    const QCommandLineOption applyOption(QStringLiteral("apply"),
        QStringLiteral("Rename as the plan in FILE says, writing a journal beside it; applying "
                       "the journal undoes it. Takes no FOLDER."),
        QStringLiteral("FILE"));
    // The program has no options of Qt's own: --help-all is another name for --help.
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("help-all")},
                                        QStringLiteral("Show this help and exit."));
    const QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")},
                                           QStringLiteral("Show the version and exit."));
    parser.addOptions({targetOption, limitOption, pathsOption, formatOption, jobsOption, planOption,
                       applyOption, helpOption, versionOption});
    parser.addPositionalArgument(QStringLiteral("FOLDER"), QStringLiteral("A folder to check."),
                                 QStringLiteral("FOLDER..."));

    std::vector<std::string> exact;
    if (!parser.parse(argumentsKeepingBytes(argc, argv, exact)))
        return failUsage(parser.errorText());
    if (parser.isSet(helpOption)) {
        // The usage line names the program, not the path it was started by.
        QString help = parser.helpText();
        const QString usage = QStringLiteral("Usage: ");
        const qsizetype nameEnd = help.indexOf(u' ', usage.size());
        help.replace(usage.size(), nameEnd - usage.size(), QCoreApplication::applicationName());
        std::fputs(qPrintable(help), stdout);
        return 0;
    }
    if (parser.isSet(versionOption)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }

    CheckRules rules;
    for (const QString &name : parser.value(targetOption).split(u',')) {
        const DiscTarget *target = discTarget(name);
        if (!target)
            return failUsage(QStringLiteral("the target must be one of %1, or several of them separated by "
                                            "commas, not '%2'").arg(targetNames(), name));
        if (std::find(rules.targets.begin(), rules.targets.end(), target) == rules.targets.end())
            rules.targets.push_back(target);
    }
    rules.target = rules.targets.front();
    // A plan's names are made for one disc: one for a volume would not be kept as it says.
    if ((rules.targets.size() > 1 || rules.target->windowsNames) && (parser.isSet(planOption) || parser.isSet(applyOption)))
        return failUsage(QStringLiteral("--plan and --apply take one disc's target, not '%1'")
                             .arg(parser.value(targetOption)));
    if (parser.isSet(limitOption)) {
        const std::optional<qint16> limit = parseNameLimit(parser.value(limitOption));
        if (!limit)
            return failUsage(QStringLiteral("the limit must be a number from -32768 to 32767, not '%1'")
                                 .arg(parser.value(limitOption)));
        rules.limit = *limit;
    }
    rules.paths = parser.isSet(pathsOption);

    const QString formatName = parser.value(formatOption);
    OutputFormat format;
    if (formatName == QLatin1String("text"))
        format = OutputFormat::Text;
    else if (formatName == QLatin1String("csv"))
        format = OutputFormat::Csv;
    else if (formatName == QLatin1String("json"))
        format = OutputFormat::Json;
    else
        return failUsage(QStringLiteral("the format must be text, csv or json, not '%1'").arg(formatName));

    bool isNumber = false;
    const int jobs = parser.value(jobsOption).toInt(&isNumber);
    if (!isNumber || jobs < 1 || jobs > 1024)
        return failUsage(QStringLiteral("the number of jobs must be from 1 to 1024, not '%1'")
                             .arg(parser.value(jobsOption)));

    rules.jobs = jobs;

    if (parser.isSet(applyOption)) {
        if (!parser.positionalArguments().isEmpty() || parser.isSet(planOption))
            return failUsage(QStringLiteral("--apply takes a plan alone, no FOLDER and no --plan"));
        return applyPlanFile(exactBytes(parser.value(applyOption), exact),
                             parser.isSet(targetOption) ? rules.target : nullptr, isatty(STDERR_FILENO));
    }

    if (parser.positionalArguments().isEmpty())
        return failUsage(QStringLiteral("no FOLDER to check"));
    std::vector<std::string> folders;
    for (const QString &folder : parser.positionalArguments())
        folders.push_back(exactBytes(folder, exact));

    // A person at a terminal sees how far a long check is; a script's log stays clean.
    const bool showProgress = isatty(STDERR_FILENO);
    bool progressShown = false;
    QElapsedTimer clock;
    clock.start();
    std::atomic<std::uint64_t> found{0}; // findings, or rows of the plan
    TreeWalk walk(jobs);
    const bool planning = parser.isSet(planOption);
    const PlanFormat planFormat = format == OutputFormat::Json ? PlanFormat::Json : PlanFormat::Csv;
    walk.run(folders, [&]() -> std::unique_ptr<FolderVisitor> {
        if (planning)
            return std::make_unique<PlanGather>(*rules.target, planFormat, found);
        return std::make_unique<NameRules>(rules, found);
    }, [&] {
        if (!showProgress || clock.elapsed() < 1000)
            return;
        std::fprintf(stderr, "\r\033[Kbrevitool-check: %s checked, %s %s...", qPrintable(counted(walk.entriesRead(), "entry", "entries")),
                     qPrintable(grouped(found)), planning ? "to rename" : found == 1 ? "finding" : "findings");
        progressShown = true;
    });
    if (progressShown)
        std::fputs("\r\033[K", stderr);
    if (planning)
        return writePlanFile(exactBytes(parser.value(planOption), exact), walk.visitors(), walk.entriesRead(),
                             planFormat);

    std::vector<Finding> findings;
    for (const std::unique_ptr<FolderVisitor> &visitor : walk.visitors())
        static_cast<NameRules &>(*visitor).takeFindings(findings);
    KindCounts counts{};
    for (const Finding &finding : findings)
        ++counts[size_t(finding.kind)];

    const std::unique_ptr<FindingPrinter> printer = FindingPrinter::forFormat(format, stdout);
    forEachInOrder(findings, jobs, [&](const Finding &finding, const FindingPath &path) {
        printer->write(finding, path);
    });
    const bool written = printer->finish();
    if (format == OutputFormat::Text)
        std::fprintf(stderr, "%s\n", qPrintable(summary(walk.entriesRead(), counts, clock.elapsed() / 1000.0)));
    if (!written) {
        std::perror("brevitool-check: cannot write the findings");
        return 2;
    }
    if (counts[size_t(FindingKind::Unreadable)] > 0)
        return 2;
    return findings.empty() ? 0 : 1;
}
