// brevitool-check: checks whole trees for the names a disc cannot hold.

#include "findings.h"
#include "core/limit.h"
#include "core/targets.h"
#include "plan/plancommand.h"
#include "plan/plangather.h"
#include "treecheck.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <array>
#include <cstdio>
#include <unistd.h>

namespace {
// Besides bad usage, main returns the same value, written out as 2, for an unreadable folder, a
// plan that was not saved and findings that could not be written.
constexpr int usageError = 2;

// Hands back the exit status, so that main can report a mistake and leave in one return statement.
int failUsage(const QString &message)
{
    std::fprintf(stderr, "brevitool-check: %s\nTry 'brevitool-check --help' for more information.\n",
                 qPrintable(message));
    return usageError;
}

// Qt decodes the command line, which loses the bytes of a name that is not UTF-8; each
// folder is therefore taken from argv itself, the next argument that decodes to it.
std::vector<std::string> exactFolders(const QStringList &folders, int argc, char **argv)
{
    std::vector<std::string> exact;
    // Starts past the program's own name and only moves forward, which relies on the parser
    // keeping the folders in command-line order. With "--jobs 4 pics" the search steps over two
    // arguments and takes the third.
    int next = 1;
    for (const QString &folder : folders) {
        while (next < argc && QString::fromLocal8Bit(argv[next]) != folder)
            ++next;
        // Stepping past the match gives each folder its own argument: two names with different
        // invalid bytes can decode to the same text, and the second must not get the first one's
        // bytes again. When no argument matches, the decoded text stands in as UTF-8, and so it
        // does for the folders after it, as next stays at argc.
        exact.push_back(next < argc ? std::string(argv[next++]) : folder.toStdString());
    }
    return exact;
}

QString summary(std::uint64_t entries, const std::vector<Finding> &findings, double seconds)
{
    // Indexed by the kind's value, so findingKindCount must grow with the enum; a kind beyond it
    // would be counted past the end of the array.
    std::array<std::uint64_t, findingKindCount> byKind{};
    for (const Finding &finding : findings)
        ++byKind[size_t(finding.kind)];
    QStringList counts;
    // Goes by kind, not by finding, so the counts come in enum order and kinds with none are left
    // out: two long names and one clash give "2 long-name, 1 clash".
    for (int kind = 0; kind < findingKindCount; ++kind) {
        if (byKind[size_t(kind)] > 0)
            counts.append(grouped(byKind[size_t(kind)]) + QLatin1Char(' ')
                          + kindName(FindingKind(kind)));
    }
    return QStringLiteral("brevitool-check: %1 entries checked, %2 in %3 s")
        .arg(grouped(entries), counts.isEmpty() ? QStringLiteral("nothing found") : counts.join(QLatin1String(", ")),
             QString::number(seconds, 'f', 2));
}
}

// Checks every option value before any folder is read or anything is renamed, then takes one of
// three ways: apply a plan, gather and save one, or write the findings.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brevitool-check"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BREVITOOL_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Checks every file and folder below each FOLDER for what a CD cannot hold: long names\n"
        "(and, with --paths, long paths), names that clash when case is ignored, characters a\n"
        "Joliet disc cannot record, and names that are not UTF-8.\n"
        "Exit status: 0 when nothing was found, 1 when something was, 2 for a usage error or a\n"
        "folder that could not be read."));
    const QCommandLineOption limitOption(QStringLiteral("limit"),
        QStringLiteral("A name is long from N characters on (UTF-16 units; default 64)."),
        QStringLiteral("N"), QStringLiteral("64"));
    const QCommandLineOption pathsOption(QStringLiteral("paths"),
        QStringLiteral("Report paths inside FOLDER of at least N characters as well."));
    const QCommandLineOption formatOption(QStringLiteral("format"),
        QStringLiteral("Write the findings as text (default), csv or json."),
        QStringLiteral("FORMAT"), QStringLiteral("text"));
    const QCommandLineOption jobsOption(QStringLiteral("jobs"),
        QStringLiteral("Read with N threads (default: one a processor)."), QStringLiteral("N"),
        QString::number(QThread::idealThreadCount()));
    const QCommandLineOption targetOption(QStringLiteral("target"),
        QStringLiteral("The disc that --plan and --apply prepare for: joliet (default) or joliet-long."),
        QStringLiteral("TARGET"), QStringLiteral("joliet"));
    const QCommandLineOption planOption(QStringLiteral("plan"),
        QStringLiteral("Write a plan to FILE, a row for each entry to rename, with a name the target\n"
                       "can hold; rename nothing."),
        QStringLiteral("FILE"));
    const QCommandLineOption applyOption(QStringLiteral("apply"),
        QStringLiteral("Rename as the plan in FILE says, writing a journal beside it; applying\n"
                       "the journal undoes it. Takes no FOLDER."),
        QStringLiteral("FILE"));
    parser.addOptions({limitOption, pathsOption, formatOption, jobsOption, targetOption, planOption,
                       applyOption});
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FOLDER"), QStringLiteral("A folder to check."),
                                 QStringLiteral("FOLDER..."));

    // parse() leaves errors to the caller, where process() would exit with status 1, which here
    // means that something was found. Help and version must therefore be handled by hand below.
    if (!parser.parse(QCoreApplication::arguments()))
        return failUsage(parser.errorText());
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();

    CheckRules rules;
    const std::optional<qint16> limit = parseNameLimit(parser.value(limitOption));
    if (!limit)
        return failUsage(QStringLiteral("the limit must be a number from -32768 to 32767, not '%1'")
                             .arg(parser.value(limitOption)));
    // The option has a default, so a limit is set on every run and NameRules never falls back to
    // the target's own name limit. The limit itself counts as long: at 64, a name of 64 units is
    // reported and one of 63 is not. With zero or less, every name is.
    rules.limit = *limit;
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

    const DiscTarget *target = discTarget(parser.value(targetOption));
    if (!target)
        return failUsage(QStringLiteral("the target must be joliet or joliet-long, not '%1'")
                             .arg(parser.value(targetOption)));
    // Stands before the test for a missing FOLDER, since applying takes none.
    if (parser.isSet(applyOption)) {
        if (!parser.positionalArguments().isEmpty() || parser.isSet(planOption))
            return failUsage(QStringLiteral("--apply takes a plan alone, no FOLDER and no --plan"));
        return applyPlanFile(parser.value(applyOption), *target, isatty(STDERR_FILENO));
    }

    if (parser.positionalArguments().isEmpty())
        return failUsage(QStringLiteral("no FOLDER to check"));
    const std::vector<std::string> folders = exactFolders(parser.positionalArguments(), argc, argv);

    // A person at a terminal sees how far a long check is; a script's log stays clean.
    const bool showProgress = isatty(STDERR_FILENO);
    bool progressShown = false;
    QElapsedTimer clock;
    clock.start();
    TreeCheck check(rules, jobs);
    // Declared outside the branch because the callback holds a reference to it, which must stay
    // valid while the check runs.
    std::optional<PlanGather> plan;
    if (parser.isSet(planOption)) {
        plan.emplace(*target);
        check.setFolderRead([&plan](const std::string &path, const platform::OpenFolder &folder,
                                    const std::vector<std::string_view> &names) {
            plan->folderRead(path, folder, names);
        });
    }
    check.run(folders, [&] {
        // Nothing is shown during the first second, so a short check leaves the terminal
        // untouched.
        if (!showProgress || clock.elapsed() < 1000)
            return;
        // Returns to the start of the line and erases it, so that each report replaces the last
        // without leftovers.
        std::fprintf(stderr, "\r\033[Kbrevitool-check: %s entries checked, %s findings...",
                     qPrintable(grouped(check.entriesChecked())),
                     qPrintable(grouped(check.findingsSoFar())));
        progressShown = true;
    });
    // Must come before any other output, which would otherwise continue on the progress line.
    if (progressShown)
        std::fputs("\r\033[K", stderr);
    // The findings' names and details point into memory the check owns, so check must outlive
    // their last use.
    const std::vector<Finding> findings = check.takeFindings();
    const bool unreadable = std::any_of(findings.begin(), findings.end(), [](const Finding &f) {
        return f.kind == FindingKind::Unreadable;
    });

    if (plan) {
        const std::vector<PlanRow> rows = plan->takeRows();
        // Only json changes the plan's format; text and csv both give a CSV plan.
        if (!savePlan(parser.value(planOption), rows,
                      format == OutputFormat::Json ? PlanFormat::Json : PlanFormat::Csv))
            return 2;
        std::fprintf(stderr, "brevitool-check: %s entries checked, %s to rename in the plan %s\n",
                     qPrintable(grouped(check.entriesChecked())), qPrintable(grouped(rows.size())),
                     qPrintable(parser.value(planOption)));
        // Judged by the rows, not the findings: a tree with findings but nothing to rename gives
        // 0. An unreadable folder gives 2 even though the plan was saved.
        return unreadable ? 2 : rows.empty() ? 0 : 1;
    }

    const bool written = writeFindings(stdout, findings, format);
    // Goes to stderr, so redirected output holds the findings alone.
    if (format == OutputFormat::Text)
        std::fprintf(stderr, "%s\n",
                     qPrintable(summary(check.entriesChecked(), findings, clock.elapsed() / 1000.0)));
    if (!written) {
        std::perror("brevitool-check: cannot write the findings");
        return 2;
    }
    // Unreadable outranks the rest: three findings give 1, but 2 if one of them is an unreadable
    // folder.
    return unreadable ? 2 : findings.empty() ? 0 : 1;
}
