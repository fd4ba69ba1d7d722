// SPDX-License-Identifier: MIT
// The case-insensitive order of names and the folding it rests on, held against their
// definitions on generated names of every kind of byte: ASCII letters of both cases, the
// characters beside them, digits, letters beyond ASCII, and bytes that are not UTF-8. The
// quick paths (ASCII folded by lowering, the sort by eight bytes at a time) must give exactly
// what the definitions give.

#include "core/names.h"
#include "core/nativenames.h"

#include <QRandomGenerator>
#include <QTest>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
// Full Unicode case folding by ICU, with no quick path in front of it.
QString fullyFolded(const QString &text)
{
    std::vector<UChar> folded(std::size_t(text.size()) * 3 + 1);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strFoldCase(folded.data(), int32_t(folded.size()),
                                         reinterpret_cast<const UChar *>(text.utf16()),
                                         int32_t(text.size()), U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status))
        qFatal("ICU cannot fold the text");
    return QString(reinterpret_cast<const QChar *>(folded.data()), length);
}

// The pieces names are made of, one kind of byte or character each.
const std::vector<std::string> &pieces()
{
    static const std::vector<std::string> all = [] {
        std::vector<std::string> made;
        for (int c = 1; c < 0x80; ++c) {
            if (c != '/')
                made.push_back(std::string(1, char(c)));
        }
        for (const char *beyond : {"\xc3\xa9", "\xc3\x89", "\xc3\x9f", "\xce\xa9", "\xcf\x89",
                                   "\xef\xac\x83", "\xf0\x90\x90\x80", "\xe2\x84\xaa"})
            made.push_back(beyond);
        for (const char *broken : {"\xff", "\xc3", "\x80", "\xed\xa0\x80", "\xe2\x84"})
            made.push_back(broken);
        return made;
    }();
    return all;
}

// A name of up to `length` pieces after a start that all names of a set share.
std::string generatedName(QRandomGenerator &random, const std::string &start, int length)
{
    std::string name = start;
    const int count = 1 + int(random.bounded(length));
    for (int i = 0; i < count; ++i)
        name += pieces()[random.bounded(quint32(pieces().size()))];
    return name;
}

// The order by definition: by the UTF-8 of the folded shown text, then by the exact bytes.
bool definedBefore(const std::string &a, const std::string &b)
{
    const std::string foldedA = fullyFolded(displayName(a)).toStdString();
    const std::string foldedB = fullyFolded(displayName(b)).toStdString();
    return foldedA != foldedB ? foldedA < foldedB : a < b;
}
}

class TestOrder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void foldingIsFullFolding();
    void sortedAsDefined_data();
    void sortedAsDefined();
};

// Every piece alone, and names of many pieces, fold by the quick paths as full folding does.
void TestOrder::foldingIsFullFolding()
{
    QRandomGenerator random(36);
    std::vector<std::string> names = pieces();
    for (int i = 0; i < 5000; ++i)
        names.push_back(generatedName(random, {}, 12));
    for (const std::string &name : names) {
        const QString shown = displayName(name);
        QCOMPARE(caseFolded(shown), fullyFolded(shown));
        QCOMPARE(foldedName(name), fullyFolded(shown));
    }
}

void TestOrder::sortedAsDefined_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<int>("length");
    // Few names, sorted by comparison, and many, sorted a byte at a time; short names, names
    // longer than eight bytes, and names that share a start longer than that.
    for (const int count : {50, 3000}) {
        for (const char *start : {"", "S", "shared start of names "}) {
            for (const int length : {3, 20}) {
                QTest::addRow("%d names, start \"%s\", up to %d pieces", count, start, length)
                    << count << QByteArray(start) << length;
            }
        }
    }
}

void TestOrder::sortedAsDefined()
{
    QFETCH(int, count);
    QFETCH(QByteArray, start);
    QFETCH(int, length);
    QRandomGenerator random(quint32(count * 131 + start.size() * 17 + length));
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back(generatedName(random, start.toStdString(), length));
        // Twins in case and in bytes, which the sort must put in their fixed order.
        if (i % 7 == 0)
            names.push_back(QString::fromStdString(names.back()).toUpper().toStdString());
        if (i % 11 == 0)
            names.push_back(names.back());
    }
    NativeNames sorted;
    for (const std::string &name : names)
        sorted.append(name);
    sorted.sortIgnoringCase();

    std::sort(names.begin(), names.end(), definedBefore);
    QCOMPARE(sorted.size(), qsizetype(names.size()));
    for (qsizetype i = 0; i < sorted.size(); ++i)
        QCOMPARE(std::string(sorted.at(i)), names[std::size_t(i)]);
}

QTEST_GUILESS_MAIN(TestOrder)
#include "test_order.moc"
