// SPDX-License-Identifier: MIT
#include "walkprogress.h"

#include "numbers.h"

// Rewrites one terminal line in place with the walk's counts. The clock starts with the object, so
// the first second draws nothing.
WalkProgress::WalkProgress(bool shown, const char *one, const char *many, std::FILE *out)
    : shown(shown), one(one), many(many), out(out)
{
    clock.start();
}

WalkProgress::~WalkProgress()
{
    clear();
}

void WalkProgress::show(std::uint64_t entries, std::uint64_t found)
{
    if (!shown || clock.elapsed() < 1000)
        return;
    std::fprintf(out, "\r\033[Kbrevitool-check: %s checked, %s %s...",
                 qPrintable(counted(entries, "entry", "entries")), qPrintable(grouped(found)),
                 found == 1 ? one : many);
    lineShown = true;
}

void WalkProgress::clear()
{
    // Without a drawn line no escape codes are written, so calling this twice does no harm.
    if (lineShown)
        std::fputs("\r\033[K", out);
    lineShown = false;
}
