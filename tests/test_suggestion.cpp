// SPDX-License-Identifier: MIT
// The suggested shorter names, as one table of folders: each row lists a folder's names and
// what each should become ("" for a name that stays).

#include "core/suggestion.h"

#include <QTest>

#include <algorithm>
#include <cctype>

using Names = QList<QByteArray>;
// Qt Test stores table cells by meta-type, so the type given to addColumn<Names>() and read back
// by QFETCH has to be known to that system.
Q_DECLARE_METATYPE(Names)

class TestSuggestion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs slots by name: suggestions_data() fills the table first, then suggestions()
    // runs once for each row. Renaming one without the other would leave the test without its
    // rows.
    void suggestions_data();
    void suggestions();
    void isoSuggestions_data();
    void isoSuggestions();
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
    // Take 1 is the first in byte order because the blank after its 1 sorts before the 0 of "take
    // 10". With a limit of 24, ".wav" leaves 20 units, "Recording session ta", which falls back to
    // "Recording session"; " 30" and ".wav" after that make exactly 24.
    for (int take = 1; take <= 30; ++take)
        suggested.append(take == 1 ? QStringLiteral("Recording session.wav")
                                   : QStringLiteral("Recording session %1.wav").arg(take));
    return suggested;
}

// Every letter, lower case: each becomes its upper case.
std::pair<Names, QStringList> lowerCaseLetters()
{
    std::pair<Names, QStringList> row;
    for (char c = 'a'; c <= 'z'; ++c) {
        row.first.append(QByteArray(1, c) + "-file.txt");
        // The hyphen is refused too and becomes "_", so "a-file.txt" is expected as "A_FILE.TXT".
        // The first letters differ, so no two rows clash and no numbers appear.
        row.second.append(QString(QChar(c - 'a' + 'A')) + QStringLiteral("_FILE.TXT"));
    }
    return row;
}

// A name for each printable ASCII character that is no letter, digit, "_" or "/": all become
// one name, numbered in the byte order of the names.
std::pair<Names, QStringList> refusedCharacters()
{
    Names names;
    for (char c = 0x20; c < 0x7f; ++c) {
        // "/" cannot be part of a name, and at the end it marks a folder in these tables. The dot
        // stays in: in "a.b.txt" only the last dot begins the extension, so the first becomes "_"
        // like the others.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '_')
            names.append("a" + QByteArray(1, c) + "b.txt");
    }
    std::sort(names.begin(), names.end());
    QStringList expected;
    // The place in the sorted list decides the number: index 0 gets the plain name, index 1 gets
    // "_2". The 31 names thus end at "A_B_31.TXT", whose stem of 6 is still within the 8 allowed,
    // so no stem is cut here.
    for (qsizetype at = 0; at < names.size(); ++at)
        expected.append(at == 0 ? QStringLiteral("A_B.TXT") : QStringLiteral("A_B_%1.TXT").arg(at + 1));
    return {names, expected};
}
}

void TestSuggestion::suggestions_data()
{
    // Each row streams its cells in the order of these columns. The expected list runs parallel to
    // the names as written in the row, not to their byte order.
    QTest::addColumn<Names>("names");
    QTest::addColumn<int>("mostUnits");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("target"); // none: the window's room, names shorter than mostUnits + 1

    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // 8 units
    QTest::newRow("a name that fits stays")
        << Names{"short.txt", "Short enough.pdf"} << 20 << QStringList{"", ""} << QString();
    // The extension counts in the limit: 63 less the 4 units of ".txt" leaves 59 for the stem.
    QTest::newRow("extension kept, cut without a word boundary")
        << Names{QByteArray(70, 'a') + ".txt"} << 63 << QStringList{QString(59, u'a') + ".txt"} << QString();
    QTest::newRow("cut at the blank before the word it would split")
        << Names{"The quick brown fox jumps.mp3"} << 20 << QStringList{"The quick brown.mp3"} << QString();
    QTest::newRow("no word boundary near: cut at the limit")
        << Names{"Supercalifragilisticexpialidocious word.txt"} << 20
        << QStringList{"Supercalifragili.txt"} << QString();
    // ".jpeg" leaves 15 units, "2019-holiday-ph", so the cut goes back to the hyphen and drops it.
    QTest::newRow("cut at a hyphen")
        << Names{"2019-holiday-photographs-final.jpeg"} << 20 << QStringList{"2019-holiday.jpeg"} << QString();
    // The 16 units left are "Chapter 1... the"; going back to the blank gives "Chapter 1...", and
    // only then do the dots go.
    QTest::newRow("blanks and dots at the end of the cut dropped")
        << Names{"Chapter 1... then more.txt"} << 20 << QStringList{"Chapter 1.txt"} << QString();
    // ".tar.gz" leaves 13 units. "Backup of the" fills them exactly and ends at a blank, so its
    // last word stays; "Sources of th" would split a word and goes back to "Sources of".
    QTest::newRow("an archive's two extensions kept")
        << Names{"Backup of the photographs, year 2024.tar.gz", "Sources of the program.TAR.XZ"} << 20
        << QStringList{"Backup of the.tar.gz", "Sources of.TAR.XZ"} << QString();
    QTest::newRow("a long extension is words, cut as the rest")
        << Names{"notes.from-the-meeting-on-monday"} << 20 << QStringList{"notes.from-the"} << QString();
    QTest::newRow("a leading dot is no extension")
        << Names{".configuration-of-the-program"} << 20 << QStringList{".configuration-of"} << QString();
    // The stem has 16 units, and the first emoji takes units 16 and 17 as a surrogate pair. A cut
    // at 16 would leave half of it, so the whole emoji goes.
    QTest::newRow("emoji at the cut: not split")
        << Names{utf8(QString(15, u'a') + QStringLiteral("\U0001F600\U0001F600\U0001F600.txt"))} << 20
        << QStringList{QString(15, u'a') + ".txt"} << QString();
    // The accent is unit 17, just past the 16 that fit. Cutting there would keep the sixteenth e
    // without its accent, so that letter goes as well.
    QTest::newRow("combining mark at the cut stays with its letter")
        << Names{utf8(QString(15, u'e') + QStringLiteral("e\u0301xyz.txt"))} << 20
        << QStringList{QString(15, u'e') + ".txt"} << QString();
    // 12 letters and the 8 units of the sequence need 20, but only 16 are free. The first two
    // emoji would fit in part, yet the joined sequence counts as one character and is left out.
    QTest::newRow("emoji sequence at the cut kept whole or left out")
        << Names{utf8(QString(12, u'a') + family + QStringLiteral("b.txt"))} << 20
        << QStringList{QString(12, u'a') + ".txt"} << QString();
    QTest::newRow("characters a disc cannot record become _")
        << Names{"What? Why: because*.txt"} << 63 << QStringList{"What_ Why_ because_.txt"} << QString();
    QTest::newRow("not UTF-8: the bytes that are not become _")
        << Names{"caf\xe9.txt"} << 63 << QStringList{"caf_.txt"} << QString();
    // Upper case sorts before lower case in bytes, so the order is "CLASH.TXT", "Clash.txt",
    // "clash.txt", which is the reverse of the list here.
    QTest::newRow("clash group: the first in byte order stays")
        << Names{"clash.txt", "Clash.txt", "CLASH.TXT"} << 63
        << QStringList{"clash (3).txt", "Clash (2).txt", ""} << QString();
    // The literal is split because an "e" right after \x9f would be read as another hex digit of
    // the escape. Full folding turns the sharp s into "ss", which makes the two names equal.
    QTest::newRow("clash by full case folding")
        << Names{"stra\xc3\x9f" "e.txt", "STRASSE.txt"} << 63 << QStringList{"stra\u00dfe (2).txt", ""} << QString();
    // "one" sorts before "two" and takes "Holiday photos.jpg". The other has 20 - 4 - 4 = 12 units
    // before " (2)" and ".jpg", which is "Holiday phot", so it falls back to "Holiday".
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
    // In byte order Camera One comes first and keeps the longest stem. Camera Three is next and
    // takes 08000, and the first Camera Two takes 07999. The last would need 08000 again, which is
    // taken, so it gets the count (2).
    QTest::newRow("a number the cut loses is kept; a count only where it is not enough")
        << Names{"Concert in the town hall, Camera Two - Session 07999.mp4",
                 "Concert in the town hall, Camera Two - Session 08000.mp4",
                 "Concert in the town hall, Camera One - Session 08000.mp4",
                 "Concert in the town hall, Camera Three - Session 08000.mp4"} << 30
        << QStringList{"Concert in the town 07999.mp4", "Concert in the town (2).mp4",
                       "Concert in the town hall,.mp4", "Concert in the town 08000.mp4"} << QString();
    // ".longext" alone is 8 units and would leave nothing for the stem.
    QTest::newRow("a room too small for the extension drops it")
        << Names{"abcdefgh.longext"} << 8 << QStringList{"abcdefgh"} << QString();

    // A disc target's room: its own limit, and what it cannot record.
    QTest::newRow("joliet: 64 units")
        << Names{QByteArray(70, 'j') + ".iso", QByteArray(64, 'k')} << 64
        << QStringList{QString(60, u'j') + ".iso", ""} << "joliet";
    // The emoji is two UTF-16 units with a variation selector after it; the three together give a
    // single "_".
    QTest::newRow("joliet: outside UCS-2, an emoji becomes one _")
        << Names{utf8(QStringLiteral("Party \U0001F389\uFE0F.jpg"))} << 64 << QStringList{"Party _.jpg"}
        << "joliet";
    // "a_b.txt" is last in byte order, but it is the one name the disc can record unchanged, so it
    // stays. The other two are numbered in byte order, "A?B.TXT" before "a:b.txt".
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
    // A target in the table has to be one that discTarget() knows, since its result is
    // dereferenced at once.
    const NameRoom room = target.isEmpty() ? NameRoom::shorterThan(mostUnits + 1)
                                           : NameRoom::of(*discTarget(target));
    // For a disc target the room comes from the target, so this holds the row's own number, such
    // as 64 for joliet, against it.
    QCOMPARE(room.mostUnits, mostUnits);

    // The same folder listed in the other order gives each name the same suggestion.
    for (bool reversed : {false, true}) {
        std::vector<platform::NativeStringView> views;
        for (const QByteArray &name : names)
            views.emplace_back(name.constData(), size_t(name.size()));
        if (reversed)
            std::reverse(views.begin(), views.end());
        std::vector<QString> suggested = suggestedNames(views, room);
        // Suggestions come back in the order of the views, so they are turned round again to line
        // up with the expected list.
        if (reversed)
            std::reverse(suggested.begin(), suggested.end());
        QCOMPARE(QStringList(suggested.begin(), suggested.end()), expected);
    }
    for (const QString &suggestion : expected) {
        QVERIFY2(suggestion.size() <= mostUnits, qPrintable(suggestion));
        // Half a surrogate pair would not survive the way to UTF-8 and back, so this shows that no
        // expected name was cut inside a character.
        QCOMPARE(QString::fromUtf8(suggestion.toUtf8()), suggestion);
    }
}

// Plain ISO 9660's names; a name ending in "/" is a folder's.
void TestSuggestion::isoSuggestions_data()
{
    QTest::addColumn<Names>("names");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("expected");

    const auto [lower, upper] = lowerCaseLetters();
    QTest::newRow("lower case becomes upper case") << lower << "iso9660" << upper;
    const auto [refused, numbered] = refusedCharacters();
    QTest::newRow("refused characters become _, and names made one are numbered")
        << refused << "iso9660" << numbered;
    // "HOLIDAY_PHOTOGRAPHS" cut to 8 is "HOLIDAY_", and the "_" at its end is dropped.
    QTest::newRow("8.3: the stem cut to 8 without its _ at the cut, the extension to 3")
        << Names{"Holiday photographs.jpeg", "abcdefghijkl/", "ABCDEFGHI.TXT"} << "iso9660"
        << QStringList{"HOLIDAY.JPE", "ABCDEFGH", "ABCDEFGH.TXT"};
    // "from the meeting" is not taken as an extension, so its dot becomes "_" and the whole name
    // is cut to 8. The double extension of the archive is shortened to TGZ instead of losing its
    // first part.
    QTest::newRow("several dots: the last is the extension's, a folder has none")
        << Names{"a.b.c.txt", ".hidden", "trail.", "sub.dir/", "archive.tar.gz", "notes.from the meeting"}
        << "iso9660"
        << QStringList{"A_B_C.TXT", "_HIDDEN", "TRAIL_", "SUB_DIR", "ARCHIVE.TGZ", "NOTES_FR"};
    QTest::newRow("a name that fits stays and is never taken")
        << Names{"README.TXT", "readme.txt", "Readme.txt"} << "iso9660"
        << QStringList{"", "README_3.TXT", "README_2.TXT"};
    // Both stems cut to "SESSION", so the second keeps its five digits and has room for three
    // letters before them.
    QTest::newRow("a number the cut loses is kept")
        << Names{"session 07999.wav", "session 08000.wav"} << "iso9660"
        << QStringList{"SESSION.WAV", "SES08000.WAV"};
    QTest::newRow("numbers cut the stem to stay within 8")
        << Names{"abcdefghij.txt", "abcdefghik.txt", "abcdefghil.txt"} << "iso9660"
        << QStringList{"ABCDEFGH.TXT", "ABCDEF_2.TXT", "ABCDEF_3.TXT"};
    QTest::newRow("not UTF-8, and beyond ASCII: each character one _")
        << Names{"caf\xe9.txt", utf8(QStringLiteral("x\U0001F600y")), utf8(QStringLiteral("\u540d\u524d.txt"))}
        << "iso9660" << QStringList{"CAF_.TXT", "X_Y", "__.TXT"};
    // 27 letters and ".TXT" make 31. The folder gets the 29 of a file without an extension, and
    // the 29 letters D already fit.
    QTest::newRow("level 2: 31 with the extension, 29 without, a folder as a file")
        << Names{QByteArray(40, 'a') + ".txt", QByteArray(40, 'b'), QByteArray(40, 'c') + "/", QByteArray(29, 'D')}
        << "iso9660-2"
        << QStringList{QString(27, u'A') + ".TXT", QString(29, u'B'), QString(29, u'C'), ""};
    QTest::newRow("with windows: device names mended")
        << Names{"con.txt", "nul", "aux/", "COM1.X"} << "iso9660,windows"
        << QStringList{"CON_.TXT", "NUL_", "AUX_", "COM1_.X"};
    // With two levels given the stricter one decides, whatever their order: the extension is cut
    // to 3 and the stem to 8.
    QTest::newRow("with level 2: level 1's lengths")
        << Names{"longname.text", QByteArray(20, 'e')} << "iso9660-2,iso9660"
        << QStringList{"LONGNAME.TEX", QString(8, u'E')};
}

void TestSuggestion::isoSuggestions()
{
    QFETCH(Names, names);
    QFETCH(QString, target);
    QFETCH(QStringList, expected);
    const DiscTarget &disc = *discTarget(target);
    // Guards the table: each row's target has to ask for plain ISO 9660 names, the ones
    // suggestedIsoNames() is tested for.
    QVERIFY(isoNamesLevel(disc) != 0);
    // The same folder listed in the other order gives each name the same suggestion.
    for (bool reversed : {false, true}) {
        std::vector<platform::NativeStringView> views;
        std::vector<bool> folders;
        for (const QByteArray &name : names) {
            folders.push_back(name.endsWith('/'));
            // The "/" only marks a folder in the table and is not part of the name, so the view
            // stops before it.
            views.emplace_back(name.constData(), size_t(name.size() - (folders.back() ? 1 : 0)));
        }
        // Both lists are turned together; otherwise a folder's flag would land on another name.
        if (reversed) {
            std::reverse(views.begin(), views.end());
            std::reverse(folders.begin(), folders.end());
        }
        std::vector<QString> suggested = suggestedIsoNames(views, folders, disc, NameRoom::of(disc).mostUnits);
        if (reversed)
            std::reverse(suggested.begin(), suggested.end());
        QCOMPARE(QStringList(suggested.begin(), suggested.end()), expected);
    }
    // Every suggestion is a name that each target holds; a folder's, as a file's too, as a
    // plan's new names are checked.
    for (qsizetype at = 0; at < expected.size(); ++at) {
        // A file's name is checked as a file's both times, a folder's once as each. An empty entry
        // is a name that stays, with no suggestion to check.
        for (bool folder : {false, names[at].endsWith('/')})
            QVERIFY2(expected[at].isEmpty() || canHoldName(disc, expected[at], folder), qPrintable(expected[at]));
    }
}

// The tests work on strings alone, so a core application is enough and no display is needed.
QTEST_GUILESS_MAIN(TestSuggestion)
#include "test_suggestion.moc"
