// SPDX-License-Identifier: MIT
// The suggested shorter names, as one table of folders: each row lists a folder's names and
// what each should become ("" for a name that stays).

#include "core/suggestion.h"

#include <QTest>

using Names = QList<QByteArray>;
Q_DECLARE_METATYPE(Names)

class TestSuggestion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void suggestions_data();
    void suggestions();
};

namespace {
QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

// Thirty names that differ only past the point where they are cut.
Names nearIdentical()
{
    Names names;
    for (int take = 1; take <= 30; ++take)
        names.append(utf8(QStringLiteral("Recording session take %1 final mix.wav").arg(take)));
    return names;
}

// The first in byte order keeps the most of its name; the others, which its cut stem would
// leave alike, keep the number that tells them apart instead.
QStringList nearIdenticalSuggested()
{
    QStringList suggested;
    for (int take = 1; take <= 30; ++take)
        suggested.append(take == 1 ? QStringLiteral("Recording session.wav")
                                   : QStringLiteral("Recording session %1.wav").arg(take));
    return suggested;
}
}

void TestSuggestion::suggestions_data()
{
    QTest::addColumn<Names>("names");
    QTest::addColumn<int>("mostUnits");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("target"); // none: the window's room, names shorter than mostUnits + 1

    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // 8 units
    QTest::newRow("a name that fits stays")
        << Names{"short.txt", "Short enough.pdf"} << 20 << QStringList{"", ""} << QString();
    QTest::newRow("extension kept, cut without a word boundary")
        << Names{QByteArray(70, 'a') + ".txt"} << 63 << QStringList{QString(59, u'a') + ".txt"} << QString();
    QTest::newRow("cut at the blank before the word it would split")
        << Names{"The quick brown fox jumps.mp3"} << 20 << QStringList{"The quick brown.mp3"} << QString();
    QTest::newRow("no word boundary near: cut at the limit")
        << Names{"Supercalifragilisticexpialidocious word.txt"} << 20
        << QStringList{"Supercalifragili.txt"} << QString();
    QTest::newRow("cut at a hyphen")
        << Names{"2019-holiday-photographs-final.jpeg"} << 20 << QStringList{"2019-holiday.jpeg"} << QString();
    QTest::newRow("blanks and dots at the end of the cut dropped")
        << Names{"Chapter 1... then more.txt"} << 20 << QStringList{"Chapter 1.txt"} << QString();
    QTest::newRow("an archive's two extensions kept")
        << Names{"Backup of the photographs, year 2024.tar.gz", "Sources of the program.TAR.XZ"} << 20
        << QStringList{"Backup of the.tar.gz", "Sources of.TAR.XZ"} << QString();
    QTest::newRow("a long extension is words, cut as the rest")
        << Names{"notes.from-the-meeting-on-monday"} << 20 << QStringList{"notes.from-the"} << QString();
    QTest::newRow("a leading dot is no extension")
        << Names{".configuration-of-the-program"} << 20 << QStringList{".configuration-of"} << QString();
    QTest::newRow("emoji at the cut: not split")
        << Names{utf8(QString(15, u'a') + QStringLiteral("\U0001F600\U0001F600\U0001F600.txt"))} << 20
        << QStringList{QString(15, u'a') + ".txt"} << QString();
    QTest::newRow("combining mark at the cut stays with its letter")
        << Names{utf8(QString(15, u'e') + QStringLiteral("e\u0301xyz.txt"))} << 20
        << QStringList{QString(15, u'e') + ".txt"} << QString();
    QTest::newRow("emoji sequence at the cut kept whole or left out")
        << Names{utf8(QString(12, u'a') + family + QStringLiteral("b.txt"))} << 20
        << QStringList{QString(12, u'a') + ".txt"} << QString();
    QTest::newRow("characters a disc cannot record become _")
        << Names{"What? Why: because*.txt"} << 63 << QStringList{"What_ Why_ because_.txt"} << QString();
    QTest::newRow("not UTF-8: the bytes that are not become _")
        << Names{"caf\xe9.txt"} << 63 << QStringList{"caf_.txt"} << QString();
    QTest::newRow("clash group: the first in byte order stays")
        << Names{"clash.txt", "Clash.txt", "CLASH.TXT"} << 63
        << QStringList{"clash (3).txt", "Clash (2).txt", ""} << QString();
    QTest::newRow("clash by full case folding")
        << Names{"stra\xc3\x9f" "e.txt", "STRASSE.txt"} << 63 << QStringList{"stra\u00dfe (2).txt", ""} << QString();
    QTest::newRow("names that collide after cutting")
        << Names{"Holiday photos from the beach day two.jpg", "Holiday photos from the beach day one.jpg"}
        << 20 << QStringList{"Holiday (2).jpg", "Holiday photos.jpg"} << QString();
    QTest::newRow("a suggestion never takes the name of a file that stays")
        << Names{"Holiday photos from the beach.jpg", "HOLIDAY PHOTOS.JPG"} << 20
        << QStringList{"Holiday (2).jpg", ""} << QString();
    QTest::newRow("a suggestion never takes the name of another that changes")
        << Names{"Holiday photos from the beach.jpg", "Holiday photos.jpg is long too"} << 20
        << QStringList{"Holiday photos.jpg", "Holiday photos (2)"} << QString();
    QTest::newRow("a folder full of near-identical long names")
        << nearIdentical() << 24 << nearIdenticalSuggested() << QString();
    QTest::newRow("numbers count in the limit")
        << Names{QByteArray(30, 'x'), QByteArray(30, 'x') + "y"} << 10
        << QStringList{"xxxxxxxxxx", "xxxxxx (2)"} << QString();
    QTest::newRow("a number the cut loses is kept; a count only where it is not enough")
        << Names{"Concert in the town hall, Camera Two - Session 07999.mp4",
                 "Concert in the town hall, Camera Two - Session 08000.mp4",
                 "Concert in the town hall, Camera One - Session 08000.mp4",
                 "Concert in the town hall, Camera Three - Session 08000.mp4"} << 30
        << QStringList{"Concert in the town 07999.mp4", "Concert in the town (2).mp4",
                       "Concert in the town hall,.mp4", "Concert in the town 08000.mp4"} << QString();
    QTest::newRow("a room too small for the extension drops it")
        << Names{"abcdefgh.longext"} << 8 << QStringList{"abcdefgh"} << QString();

    // A disc target's room: its own limit, and what it cannot record.
    QTest::newRow("joliet: 64 units")
        << Names{QByteArray(70, 'j') + ".iso", QByteArray(64, 'k')} << 64
        << QStringList{QString(60, u'j') + ".iso", ""} << "joliet";
    QTest::newRow("joliet: outside UCS-2, an emoji becomes one _")
        << Names{utf8(QStringLiteral("Party \U0001F389\uFE0F.jpg"))} << 64 << QStringList{"Party _.jpg"}
        << "joliet";
    QTest::newRow("joliet: names that are one on the disc clash, and one that can stay does")
        << Names{"a:b.txt", "a_b.txt", "A?B.TXT"} << 64 << QStringList{"a_b (3).txt", "", "A_B (2).TXT"}
        << "joliet";
    QTest::newRow("joliet-long: 103 units")
        << Names{QByteArray(110, 'm')} << 103 << QStringList{QString(103, u'm')} << "joliet-long";
}

void TestSuggestion::suggestions()
{
    QFETCH(Names, names);
    QFETCH(int, mostUnits);
    QFETCH(QStringList, expected);
    QFETCH(QString, target);
    const NameRoom room = target.isEmpty() ? NameRoom::shorterThan(mostUnits + 1)
                                           : NameRoom::of(*discTarget(target));
    QCOMPARE(room.mostUnits, mostUnits);

    // The same folder listed in the other order gives each name the same suggestion.
    for (bool reversed : {false, true}) {
        std::vector<platform::NativeStringView> views;
        for (const QByteArray &name : names)
            views.emplace_back(name.constData(), size_t(name.size()));
        if (reversed)
            std::reverse(views.begin(), views.end());
        std::vector<QString> suggested = suggestedNames(views, room);
        if (reversed)
            std::reverse(suggested.begin(), suggested.end());
        QCOMPARE(QStringList(suggested.begin(), suggested.end()), expected);
    }
    for (const QString &suggestion : expected) {
        QVERIFY2(suggestion.size() <= mostUnits, qPrintable(suggestion));
        QCOMPARE(QString::fromUtf8(suggestion.toUtf8()), suggestion);
    }
}

QTEST_GUILESS_MAIN(TestSuggestion)
#include "test_suggestion.moc"
