// SPDX-License-Identifier: MIT
#include "checkoptions.h"

#include "core/limit.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace {
// Qt decodes the command line, which loses the bytes of an argument that is not UTF-8. Such
// an argument (or the value of --option=VALUE) is handed to the parser as a stand-in: a
// noncharacter and the number of its bytes in `exact`, which exactBytes() gives back.
const QChar standIn(0xfdd0);

QStringList argumentsKeepingBytes(const std::vector<std::string> &given, std::vector<std::string> &exact)
{
    QStringList arguments;
    for (std::string_view argument : given) {
        QString prefix;
        // Only the part after the first '=' may be replaced, since the parser must still recognize
        // the option's name. Arguments of other forms are replaced whole.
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
            // The size before the append is the index the bytes are about to get.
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
            // The 1 is the space before the word: a line of 73 takes a word of 5 (79 in all), but
            // a word of 6 would make 80 and starts a new line. A word longer than the width stays
            // whole on its own line.
            if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
                lines.append(line);
                line.clear();
            }
            line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
        // Also appends the line of an empty paragraph, so a blank line in the text is kept.
        lines.append(line);
    }
    return lines.join(u'\n');
}

// The list comes from discTargets(), so the help and the error for an unknown target name the same
// ones.
QString targetNames()
{
    QStringList names;
    for (const DiscTarget &target : discTargets())
        names.append(target.name.toString());
    return names.join(QLatin1String(", "));
}

// The program's options, and the parser that knows them.
struct Options
{
    QCommandLineParser parser;
    const QCommandLineOption target{QStringLiteral("target"),
        QStringLiteral("Check for a disc or volume of this kind: %1 (default: joliet); several, "
                       "with commas between, for all at once.").arg(targetNames()),
        QStringLiteral("TARGET"), QStringLiteral("joliet")};
    const QCommandLineOption limit{QStringLiteral("limit"),
        QStringLiteral("A name is long from N characters (UTF-16 units) on, as in the window, in "
                       "place of the target's length."),
        QStringLiteral("N")};
    const QCommandLineOption paths{QStringLiteral("paths"),
        QStringLiteral("Report every path inside FOLDER of at least N characters (see --limit; "
                       "default %1).").arg(defaultNameLimit)};
    const QCommandLineOption format{QStringLiteral("format"),
        QStringLiteral("Write the findings as text (default), csv or json."),
        QStringLiteral("FORMAT"), QStringLiteral("text")};
    // The default is text like a typed value and passes through the same range check in
    // parseCheckOptions.
    const QCommandLineOption jobs{QStringLiteral("jobs"),
        QStringLiteral("Read with N threads (default: one a processor)."), QStringLiteral("N"),
        QString::number(QThread::idealThreadCount())};
    const QCommandLineOption plan{QStringLiteral("plan"),
        QStringLiteral("Write a plan to FILE in place of the findings: a row for each entry to "
                       "rename, with a name the target can hold (csv, or json with --format json). "
                       "Renames nothing."),
        QStringLiteral("FILE")};
    const QCommandLineOption apply{QStringLiteral("apply"),
        QStringLiteral("Rename as the plan in FILE says, writing a journal beside it; applying "
                       "the journal undoes it. Takes no FOLDER."),
        QStringLiteral("FILE")};
    // The program has no options of Qt's own: --help-all is another name for --help.
    const QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("help-all")},
                                  QStringLiteral("Show this help and exit.")};
    const QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit.")};

    Options()
    {
        parser.setApplicationDescription(wrapped(QStringLiteral(
            "Checks every file and folder below each FOLDER for what a disc of the target cannot "
            "record as it stands: long names and paths, folders too deep, entries the disc leaves "
            "out, characters it replaces or cannot record, names that clash when case is ignored or "
            "once the disc has changed them, and names that are not UTF-8.\n"
            "Exit status: 0 when nothing was found, 1 when something was, 2 for a usage error or a "
            "folder that could not be read.")));
        // The constructor's body runs after the option members are built. An option missing from
        // this list would be refused by the parser as unknown.
        parser.addOptions({target, limit, paths, format, jobs, plan, apply, help, version});
        parser.addPositionalArgument(QStringLiteral("FOLDER"), QStringLiteral("A folder to check."),
                                     QStringLiteral("FOLDER..."));
    }

    // The help, its usage line naming the program, not the path it was started by.
    QString helpText() const
    {
        QString text = parser.helpText();
        const QString usage = QStringLiteral("Usage: ");
        // The search starts behind "Usage: ", so in "Usage: ./bin/tool [options]" it finds the
        // space before "[options]", and just "./bin/tool" is replaced.
        const qsizetype nameEnd = text.indexOf(u' ', usage.size());
        text.replace(usage.size(), nameEnd - usage.size(), QCoreApplication::applicationName());
        return text;
    }
};

// The other fields keep their defaults; callers need only the mode and the message.
CheckOptions usageError(const QString &message)
{
    CheckOptions options;
    options.mode = CheckOptions::Mode::UsageError;
    options.message = message;
    return options;
}

// The rules the options ask for, or nothing with the reason in `error`.
std::optional<CheckRules> rulesOf(const Options &given, QString &error)
{
    const QCommandLineParser &parser = given.parser;
    CheckRules rules;
    // Without --target the value is the option's default, "joliet", so the loop has a name to look
    // up in either case.
    for (const QString &name : parser.value(given.target).split(u',')) {
        const DiscTarget *target = discTarget(name);
        if (!target) {
            error = QStringLiteral("the target must be one of %1, or several of them separated by "
                                   "commas, not '%2'").arg(targetNames(), name);
            return std::nullopt;
        }
        // A target named twice is kept once, at its first place. "joliet,joliet" thus counts as
        // one target, and --plan accepts it.
        if (std::find(rules.targets.begin(), rules.targets.end(), target) == rules.targets.end())
            rules.targets.push_back(target);
    }
    // The list can't be empty here: split gives at least one part, and each part has either added
    // a target, repeated one or ended the function.
    rules.target = rules.targets.front();
    // A plan's names are made for one disc: one for a volume would not be kept as it says.
    if ((rules.targets.size() > 1 || rules.target->windowsNames)
        && (parser.isSet(given.plan) || parser.isSet(given.apply))) {
        error = QStringLiteral("--plan and --apply take one disc's target, not '%1'").arg(parser.value(given.target));
        return std::nullopt;
    }
    // Without --limit the field keeps the default of CheckRules, so a given limit can be told from
    // none.
    if (parser.isSet(given.limit)) {
        const std::optional<qint16> limit = parseNameLimit(parser.value(given.limit));
        if (!limit) {
            error = QStringLiteral("the limit must be a number from -32768 to 32767, not '%1'")
                        .arg(parser.value(given.limit));
            return std::nullopt;
        }
        rules.limit = *limit;
    }
    rules.paths = parser.isSet(given.paths);
    return rules;
}

// The names are matched exactly, case included; parseCheckOptions turns nullopt into a usage
// error.
std::optional<OutputFormat> formatNamed(const QString &name)
{
    if (name == QLatin1String("text"))
        return OutputFormat::Text;
    if (name == QLatin1String("csv"))
        return OutputFormat::Csv;
    if (name == QLatin1String("json"))
        return OutputFormat::Json;
    return std::nullopt;
}

// What is asked once the options are known to be sound, and the folders or file it is asked of.
CheckOptions withMode(CheckOptions options, const Options &given, const std::vector<std::string> &exact)
{
    const QCommandLineParser &parser = given.parser;
    // Decided before the check for folders, because --apply must have none where the other modes
    // need at least one.
    if (parser.isSet(given.apply)) {
        if (!parser.positionalArguments().isEmpty() || parser.isSet(given.plan))
            return usageError(QStringLiteral("--apply takes a plan alone, no FOLDER and no --plan"));
        options.mode = CheckOptions::Mode::Apply;
        options.planFile = exactBytes(parser.value(given.apply), exact);
        // The parser reports "joliet" even when --target wasn't typed. Only isSet tells the two
        // apart, and without it each plan applied would be required to be for Joliet.
        options.applyTarget = parser.isSet(given.target) ? options.rules.target : nullptr;
        return options;
    }
    if (parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("no FOLDER to check"));
    for (const QString &folder : parser.positionalArguments())
        options.folders.push_back(exactBytes(folder, exact));
    // Without --plan the mode stays at its default, Check.
    if (parser.isSet(given.plan)) {
        options.mode = CheckOptions::Mode::Plan;
        options.planFile = exactBytes(parser.value(given.plan), exact);
    }
    return options;
}
}

// The arguments pass through in stages, and the first that fails decides the message: parsing,
// then help and version, the rules, the format, the jobs, and last the mode with its folders or
// file.
CheckOptions parseCheckOptions(const std::vector<std::string> &arguments)
{
    Options given;
    std::vector<std::string> exact;
    // parse() only returns false on an unknown option or a missing value, where process() would
    // print and exit; the caller keeps control of both.
    if (!given.parser.parse(argumentsKeepingBytes(arguments, exact)))
        return usageError(given.parser.errorText());
    CheckOptions options;
    // Help and version are answered before any value is checked, so --help works beside a bad
    // --target; help wins when both are given.
    if (given.parser.isSet(given.help)) {
        options.mode = CheckOptions::Mode::Help;
        options.message = given.helpText();
        return options;
    }
    if (given.parser.isSet(given.version)) {
        options.mode = CheckOptions::Mode::Version;
        options.message = QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion();
        return options;
    }
    QString error;
    const std::optional<CheckRules> rules = rulesOf(given, error);
    if (!rules)
        return usageError(error);
    options.rules = *rules;
    const std::optional<OutputFormat> format = formatNamed(given.parser.value(given.format));
    if (!format)
        return usageError(QStringLiteral("the format must be text, csv or json, not '%1'")
                              .arg(given.parser.value(given.format)));
    options.format = *format;
    bool isNumber = false;
    // Text that isn't a number gives 0 and clears isNumber. 1 and 1024 are accepted, 0 and 1025
    // refused.
    const int jobs = given.parser.value(given.jobs).toInt(&isNumber);
    if (!isNumber || jobs < 1 || jobs > 1024)
        return usageError(QStringLiteral("the number of jobs must be from 1 to 1024, not '%1'")
                              .arg(given.parser.value(given.jobs)));
    // Must follow the assignment of the rules above, which would overwrite it.
    options.rules.jobs = jobs;
    return withMode(std::move(options), given, exact);
}
