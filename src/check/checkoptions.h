// SPDX-License-Identifier: MIT
#pragma once
// brevitool-check's command line: what it asks for, read from the arguments as given, with
// the exact bytes of each folder and file named.

#include "namerules.h"
#include "printers.h"

#include <QString>

#include <string>
#include <vector>

struct CheckOptions
{
    enum class Mode
    {
        Check,      // the findings of the folders
        Plan,       // a plan of renames for them, written to planFile
        Apply,      // the plan or journal in planFile applied
        Help,       // `message` is the help
        Version,    // `message` is the version line
        UsageError, // `message` says what is wrong
    };
    Mode mode = Mode::Check;
    QString message;
    CheckRules rules;
    OutputFormat format = OutputFormat::Text;
    std::vector<std::string> folders; // bytes
    std::string planFile;             // bytes
    // --apply's target where one is given: the plan must be for it.
    const DiscTarget *applyTarget = nullptr;
};

// Reads the arguments (the program's path first) as the program was given them. Help and
// usage errors name the program as QCoreApplication knows it; the version is its version.
CheckOptions parseCheckOptions(const std::vector<std::string> &arguments);
