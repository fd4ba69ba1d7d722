// SPDX-License-Identifier: MIT
#include "numbers.h"

// Writes numbers with commas between thousands, alone or before a singular or plural word.
QString grouped(std::uint64_t n)
{
    QString digits = QString::number(n);
    // Going from the right, no insertion shifts a place still to come: 1234567 takes commas at 4,
    // then 1.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return digits;
}

QString counted(std::uint64_t n, const char *one, const char *many)
{
    return grouped(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}
