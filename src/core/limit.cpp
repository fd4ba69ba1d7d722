// SPDX-License-Identifier: MIT
#include "limit.h"

#include <QRegularExpression>

#include <algorithm>

// Takes the reply apart with one pattern and rounds by the fraction's digits, not in floating
// point: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
std::optional<qint16> parseNameLimit(const QString &reply)
{
    static const QRegularExpression number(QStringLiteral(R"(^\s*([+-]?)(\d*)(?:\.(\d*))?\s*$)"));
    const QRegularExpressionMatch match = number.match(reply);
    if (!match.hasMatch() || match.capturedLength(2) + match.capturedLength(3) == 0)
        return std::nullopt;
    QStringView whole = match.capturedView(2);
    while (whole.startsWith(u'0'))
        whole = whole.mid(1);
    // With leading zeros gone, seven digits are out of range anyway, and toLongLong() cannot
    // overflow.
    if (whole.size() > 6)
        return std::nullopt;

    qint64 value = whole.isEmpty() ? 0 : whole.toLongLong();
    const QStringView fraction = match.capturedView(3);
    if (!fraction.isEmpty()) {
        const QChar first = fraction.front();
        const bool beyondHalf = std::any_of(fraction.begin() + 1, fraction.end(),
                                            [](QChar digit) { return digit != u'0'; });
        if (first > u'5' || (first == u'5' && (beyondHalf || value % 2 == 1)))
            ++value;
    }
    if (match.capturedView(1) == u"-")
        value = -value;
    // Tested after rounding: 32767.5 becomes 32768 and is refused, while -32768.5 becomes -32768
    // and passes.
    if (value < -32768 || value > 32767)
        return std::nullopt;
    return static_cast<qint16>(value);
}
