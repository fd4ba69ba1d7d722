// SPDX-License-Identifier: MIT
// brevitool-check: checks whole trees for the names a disc cannot hold.

#include "check/checkoptions.h"
#include "check/checkrun.h"
#include "plan/plancommand.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

// Turns the command line into options and lets their mode choose the work. Usage errors, help and
// version are answered here, with exit status 2 for the first and 0 for the others; applying a
// plan, writing one and checking trees are handed on, and what they return becomes the exit
// status.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brevitool-check"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BREVITOOL_VERSION));

    const CheckOptions options = parseCheckOptions(std::vector<std::string>(argv, argv + argc));
    // A person at a terminal sees how far a long run is; a script's log stays clean.
    const bool showProgress = isatty(STDERR_FILENO);
    switch (options.mode) {
    case CheckOptions::Mode::UsageError:
        std::fprintf(stderr, "brevitool-check: %s\nTry 'brevitool-check --help' for more information.\n",
                     qPrintable(options.message));
        return 2;
    case CheckOptions::Mode::Help:
        std::fputs(qPrintable(options.message), stdout);
        return 0;
    case CheckOptions::Mode::Version:
        std::printf("%s\n", qPrintable(options.message));
        return 0;
    case CheckOptions::Mode::Apply:
        return applyPlanFile(options.planFile, options.applyTarget, showProgress);
    case CheckOptions::Mode::Plan:
        // The target is dereferenced untested, so this mode relies on the options holding one. Any
        // format but Json gives a Csv plan.
        return writePlan(options.folders, *options.rules.target,
                         options.format == OutputFormat::Json ? PlanFormat::Json : PlanFormat::Csv,
                         options.rules.jobs, options.planFile, showProgress);
    case CheckOptions::Mode::Check:
        // Checking leaves the switch for the call below it.
        break;
    }
    return checkTrees(options.folders, options.rules, options.format, showProgress);
}
