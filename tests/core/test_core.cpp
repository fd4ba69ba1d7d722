// SPDX-License-Identifier: MIT
// The core's rules of names tested directly: case folding, the decoding of names that are not
// UTF-8, the disc targets, and the agreement of the window's rules with the tree checker's on
// the same names.

#include "core/namehint.h"
#include "core/names.h"
#include "core/nativenames.h"
#include "core/shownname.h"
#include "core/foldedhash.h"
#include "core/isonames.h"
#include "core/targets.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Checks the name rules against tables of expected results and against one another. Most tests
// come in pairs: a _data() method fills rows, and Qt Test runs the test of the same name once for
// each row, which fetches its columns by name. The rules under test are plain functions of a name,
// or of a target looked up with discTarget(), so the tests share no state and depend on no order.
// The last test goes further: it makes real files, runs the checker program on them and compares
// its report with the window's hint.
class TestCore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void caseFolding_data();
    void caseFolding();
    void decoding_data();
    void decoding();
    void shownForms_data();
    void shownForms();
    void discNames_data();
    void discNames();
    void depthAndPaths();
    void volumeCaseRules_data();
    void volumeCaseRules();
    void planKeysJoinWhatEveryTargetJoins_data();
    void planKeysJoinWhatEveryTargetJoins();
    void windowsNames_data();
    void windowsNames();
    void foldedHashes();
    void isoNames_data();
    void isoNames();
    void isoWritersAgree();
    void windowAndCheckerAgree_data();
    void windowAndCheckerAgree();
};

void TestCore::caseFolding_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folded");
    // Both ends of the ASCII letters, and the characters just outside them, which stay.
    QTest::newRow("A") << "A" << "a";
    QTest::newRow("Z") << "Z" << "z";
    QTest::newRow("a") << "a" << "a";
    QTest::newRow("z") << "z" << "z";
    QTest::newRow("@, before A") << "@" << "@";
    QTest::newRow("[, after Z") << "[" << "[";
    QTest::newRow("`, before a") << "`" << "`";
    QTest::newRow("{, after z") << "{" << "{";
    QTest::newRow("a name") << "PIZZA.txt" << "pizza.txt";
    // The sharp s folds to two letters, so the folded form is one unit longer than the name, which
    // a folding that goes unit for unit could not give.
    QTest::newRow("full folding") << QStringLiteral("Stra\u00dfe") << "strasse";
    // This letter is a surrogate pair in UTF-16, so folding must read both units together; taken
    // one by one, neither half has a case.
    QTest::newRow("beyond the plane") << QStringLiteral("\U00010400") << QStringLiteral("\U00010428");
}

void TestCore::caseFolding()
{
    QFETCH(QString, name);
    QFETCH(QString, folded);
    QCOMPARE(caseFolded(name), folded);
    // foldedName() starts from the name's bytes and caseFolded() from its text; both must end in
    // the same form, or a name would match in one place and not in another.
    QCOMPARE(foldedName(nativeName(name)), folded);
}

void TestCore::decoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    const QChar bad(0xfffd);
    // One U+FFFD for each maximal subpart, as the Unicode Standard recommends.
    QTest::newRow("sequence cut off at the end") << QByteArray("a\xe2\x82") << QStringLiteral("a") + bad;
    // The bytes e2 82 begin a three-byte character, and x cannot continue it. The two bytes
    // together give one U+FFFD, and x is read afresh, not swallowed.
    QTest::newRow("sequence cut off before a letter") << QByteArray("a\xe2\x82x") << QStringLiteral("a") + bad + u'x';
    QTest::newRow("four-byte sequence cut off") << QByteArray("\xf0\x9f\x98") << QString(bad);
    QTest::newRow("byte that starts none") << QByteArray("caf\xe9") << QStringLiteral("caf") + bad;
    // c0 can start no valid sequence and af is a continuation byte with nothing before it, so the
    // two bytes give two marks.
    QTest::newRow("overlong form, two bytes") << QByteArray("\xc0\xaf") << QString(2, bad);
    // After ed only 80 to 9f may follow, so a0 already breaks the sequence: ed, a0 and 80 stand
    // alone and give three marks.
    QTest::newRow("surrogate, three bytes") << QByteArray("\xed\xa0\x80") << QString(3, bad);
    // After f4 only 80 to 8f may follow, so 90 does not belong to it, and the four bytes give four
    // marks.
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << QString(4, bad);
    QTest::newRow("valid") << QByteArray("\xe2\x82\xac") << QStringLiteral("\u20ac");
}

void TestCore::decoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(displayName(bytes.toStdString()), shown);
    // The length is counted in UTF-16 units, as QString::size() counts, so it can be had from the
    // bytes and still agree with the text shown.
    QCOMPARE(displayLength(bytes.toStdString()), shown.size());
    // A message shows what is not UTF-8 as the window's lists do.
    QCOMPARE(QString::fromStdString(shownName(bytes.toStdString(), ShownForm::Pictured)), shown);
}

void TestCore::shownForms_data()
{
    // A name's bytes, as the checker shows them, and as a message does.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("escaped");
    QTest::addColumn<QString>("pictured");
    QTest::newRow("plain") << QByteArray("a b.txt") << "a b.txt" << "a b.txt";
    // The length 3 is given because the constructor would otherwise stop at the NUL and the row
    // would test only "a".
    QTest::newRow("NUL") << QByteArray("a\0b", 3) << "a\\x00b" << "a\u2400b";
    QTest::newRow("line feed and carriage return") << QByteArray("a\r\n") << "a\\x0d\\x0a" << "a\u240d\u240a";
    QTest::newRow("unit separator, the last of C0") << QByteArray("\x1f") << "\\x1f" << "\u241f";
    QTest::newRow("space, the first after C0") << QByteArray(" x") << " x" << " x";
    QTest::newRow("DEL") << QByteArray("\x7f") << "\\x7f" << "\u2421";
    // U+0085 is two bytes in UTF-8. The escaped form writes both bytes, while the pictured form
    // names the one character, as it has no picture like those of C0.
    QTest::newRow("next line U+0085, of C1") << QByteArray("a\xc2\x85") << "a\\xc2\\x85" << "a<U+0085>";
    QTest::newRow("U+009F, the last of C1") << QByteArray("\xc2\x9f") << "\\xc2\\x9f" << "<U+009F>";
    QTest::newRow("U+00A0, the first after C1") << QByteArray("\xc2\xa0") << "\u00a0" << "\u00a0";
    // The escaped form doubles a backslash, so that a name holding the text \x0a is not shown like
    // one holding a line feed. The pictured form uses no backslash escapes and leaves it single.
    QTest::newRow("a backslash") << QByteArray("a\\b") << "a\\\\b" << "a\\b";
    QTest::newRow("not UTF-8") << QByteArray("a\xff") << "a\\xff" << "a\ufffd";
}

void TestCore::shownForms()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, escaped);
    QFETCH(QString, pictured);
    QCOMPARE(QString::fromStdString(shownName(bytes.toStdString())), escaped);
    QCOMPARE(QString::fromStdString(shownName(bytes.toStdString(), ShownForm::Pictured)), pictured);
}

void TestCore::discNames_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("onDisc");
    const QString long64(64, u'x');
    QTest::newRow("64 units kept") << "joliet" << long64 << long64;
    QTest::newRow("65 cut to 64") << "joliet" << long64 + u'y' << long64;
    QTest::newRow("104 cut to 103") << "joliet-long" << QString(104, u'w') << QString(103, u'w');
    QTest::newRow("103 kept on joliet-long") << "joliet-long" << QString(103, u'w') << QString(103, u'w');
    QTest::newRow("replaced characters") << "joliet" << QStringLiteral("a*/:;?\\\u0001\u001f\u007fb")
                                         << QStringLiteral("a_________b");
    // The name has 63 + 2 = 65 units, one over the limit. The pair becomes a single underscore,
    // which makes 64, so no x is lost and no half of a pair is left.
    QTest::newRow("a pair kept whole at the cut") << "joliet" << QString(63, u'x') + QStringLiteral("\U0001F600")
                                                  << QString(63, u'x') + u'_';
    QTest::newRow("space and DEL's neighbours kept") << "joliet" << QStringLiteral(" ~\u0080") << QStringLiteral(" ~\u0080");
    QTest::newRow("a pair becomes one") << "joliet" << QStringLiteral("a\U0001F600b") << QStringLiteral("a_b");
    // The cut counts units after the replacement: 2 + 64 units become 1 + 64, and one x goes.
    // Cutting first would leave only 62 of them.
    QTest::newRow("cut after a replaced pair") << "joliet" << QStringLiteral("\U0001F600") + long64
                                               << QStringLiteral("_") + long64.left(63);
}

void TestCore::discNames()
{
    QFETCH(QString, target);
    QFETCH(QString, name);
    QFETCH(QString, onDisc);
    const DiscTarget *disc = discTarget(target);
    // A failed QVERIFY returns from the test, so the pointer is not followed when the target's
    // name is unknown.
    QVERIFY(disc);
    QCOMPARE(disc->name, target);
    QCOMPARE(discName(*disc, name), onDisc);
    // A target can hold a name exactly when discName() leaves it unchanged. The next check asks
    // the same of the result: a name once changed for the disc must need no second change.
    QCOMPARE(canHoldName(*disc, name), onDisc == name);
    QCOMPARE(canHoldName(*disc, discName(*disc, name)), true);
    // nameFit() gives several answers at once; they are held against the functions that answer the
    // same questions singly, so the two ways cannot drift apart.
    const NameFit fit = nameFit(*disc, name);
    QCOMPARE(fit.outsideUcs2, holdsCharacterOutsideUcs2(name));
    QCOMPARE(fit.mapped, !mappedCharacters(name).isEmpty());
    QCOMPARE(fit.mapped, holdsMappedCharacter(name));
    QCOMPARE(fit.fits(), onDisc == name);
}

void TestCore::volumeCaseRules_data()
{
    // Whether the two names are one on each volume target: fat32, windows, exfat.
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QList<bool>>("same");
    // A braced list cannot stand after <<, so the rows go through a lambda whose parameter turns
    // it into a QList<bool>.
    const auto row = [](const char *tag, const QString &a, const QString &b, QList<bool> same) {
        QTest::newRow(tag) << a << b << same;
    };
    row("ASCII case", QStringLiteral("Summer.jpg"), QStringLiteral("SUMMER.JPG"), {true, true, true});
    row("é and É", QStringLiteral("caf\u00e9"), QStringLiteral("CAF\u00c9"), {true, true, true});
    // These targets compare unit for unit, so the sharp s never becomes two letters: the keys have
    // 6 and 7 units and differ, though full case folding joins the names.
    row("Straße and STRASSE", QStringLiteral("Stra\u00dfe"), QStringLiteral("STRASSE"), {false, false, false});
    row("Kelvin sign and K", QStringLiteral("\u212a"), QStringLiteral("K"), {true, false, false});
    row("Kelvin sign and k", QStringLiteral("\u212a"), QStringLiteral("k"), {true, false, false});
    row("dotted I and i", QStringLiteral("\u0130"), QStringLiteral("i"), {true, false, false});
    row("dotted I and I", QStringLiteral("\u0130"), QStringLiteral("I"), {true, false, false});
    row("dotless i and I", QStringLiteral("\u0131"), QStringLiteral("I"), {true, true, false});
    row("final sigma and sigma", QStringLiteral("\u03c2"), QStringLiteral("\u03c3"), {true, true, true});
    row("Dz digraphs", QStringLiteral("\u01c5"), QStringLiteral("\u01c4"), {true, true, false});
    // Both emoji start with the same high surrogate, d83d, and differ in the low one alone, so a
    // key that dropped or merged low surrogates would join them.
    row("emoji", QStringLiteral("\U0001F600"), QStringLiteral("\U0001F601"), {false, false, false});
}

void TestCore::volumeCaseRules()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QList<bool>, same);
    // The order must be that of the flags in the rows, since the same index t picks the target and
    // its expected answer.
    const QList<DiscTarget::Id> targets{DiscTarget::Fat32, DiscTarget::Windows, DiscTarget::Exfat};
    for (qsizetype t = 0; t < targets.size(); ++t) {
        const DiscTarget &target = discTarget(targets[t]);
        QVERIFY2((caseKey(target, first) == caseKey(target, second)) == same[t], qPrintable(target.name.toString()));
        QCOMPARE(caseKey(target, first).size(), first.size()); // one unit for one
    }
}

void TestCore::planKeysJoinWhatEveryTargetJoins_data()
{
    QTest::addColumn<QString>("targets");
    // A name with commas asks for several targets together, and the lookup gives one target that
    // stands for them all; the first five rows are single targets.
    for (const char *targets : {"windows", "fat32", "exfat", "joliet", "udf", "fat32,windows", "exfat,windows",
                                "joliet,windows", "udf,fat32,exfat", "iso9660-1999,windows"})
        QTest::newRow(targets) << QString::fromLatin1(targets);
}

// Every two characters of the Basic Multilingual Plane that any of the targets takes for one
// name have one plan key for the targets together, so that a plan renames one of them.
void TestCore::planKeysJoinWhatEveryTargetJoins()
{
    QFETCH(QString, targets);
    const DiscTarget &together = *discTarget(targets);
    // A target that stands for several lists them as members. A single one has an empty list and
    // is put in as its own only member, so the loop below serves both.
    QList<const DiscTarget *> members = together.members;
    if (members.isEmpty())
        members = {&together};
    for (const DiscTarget *member : members) {
        // The characters each target takes for one, by the form it compares them in.
        QHash<QString, QString> firstOf;
        int joined = 0;
        // The counter is 16 bits wide and wraps from ffff to 0, which ends the loop after U+FFFF.
        // A condition such as unit <= 0xffff would always be true.
        for (char16_t unit = 1; unit != 0; ++unit) {
            // Half of a surrogate pair is no character by itself, so it has no case to compare.
            if (QChar(unit).isSurrogate())
                continue;
            const QString character(QChar{unit});
            // The form depends on the target's rule: the character itself where case counts, the
            // unit-for-unit key where Windows names apply, and full folding otherwise.
            const QString own = member->caseRule == DiscTarget::CaseRule::Exact ? character
                : member->windowsNames                                        ? caseKey(*member, character)
                                                                              : caseFolded(character);
            // Comparing with the first character of a form is enough, because equality carries
            // over. Under full folding K comes first, and k and the Kelvin sign are both held
            // against K, so their plan keys equal each other too.
            const auto first = firstOf.constFind(own);
            if (first == firstOf.cend()) {
                firstOf.insert(own, character);
                continue;
            }
            ++joined;
            QVERIFY2(planKey(together, character) == planKey(together, *first),
                     qPrintable(QStringLiteral("%1: U+%2 and U+%3")
                                    .arg(member->name)
                                    .arg(unit, 4, 16, QChar(u'0'))
                                    .arg(first->at(0).unicode(), 4, 16, QChar(u'0'))));
        }
        // Without this the test would pass with nothing compared, had the forms stopped joining
        // anything. A target with exact names joins no characters, so it is let off.
        QVERIFY(member->caseRule == DiscTarget::CaseRule::Exact || joined > 1000);
    }
}

void TestCore::windowsNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("reserved");
    QTest::addColumn<bool>("trailing");
    for (const char *device : {"CON", "con", "Prn", "AUX", "nul", "COM1", "com9", "LPT1", "lpt9"}) {
        // A device name stays reserved whatever follows its first dot, and with blanks before that
        // dot. Only the last ending leaves a dot at the end, so "CON  ." is both reserved and
        // trailing while "CON.txt" is reserved alone.
        for (const char *end : {"", ".txt", ".tar.gz", " .x", "  ."}) {
            const QString name = QLatin1String(device) + QLatin1String(end);
            QTest::newRow(qPrintable(name)) << name << false << true << name.endsWith(u'.');
        }
    }
    // Near misses: the digit 0, a second digit, a digit after AUX, letters before or after the
    // device name, and a device name that is only the extension.
    for (const char *plain : {"COM0", "LPT0", "COM10", "CONIN$", "CONSOLE", "xCON", "NULL.txt", "AUX1", "con-x.txt", ".con"})
        QTest::newRow(plain) << QString::fromLatin1(plain) << false << false << false;
    // The loop runs over a QByteArray because one over the bare literal would take in its closing
    // NUL too. The tag gives the character's number, as some of them cannot be printed.
    for (char c : QByteArray("\"*/:<>?\\|\x01\x1f\t"))
        QTest::newRow(qPrintable(QStringLiteral("refused %1").arg(int(c)))) << QStringLiteral("a%1b").arg(QLatin1Char(c)) << true << false << false;
    // DEL is kept here, although the Joliet targets replace it: the Windows rules refuse only
    // control characters below the blank.
    for (char c : QByteArray(";+,=[]'~@#%&!{}\x7f"))
        QTest::newRow(qPrintable(QStringLiteral("kept %1").arg(int(c)))) << QStringLiteral("a%1b").arg(QLatin1Char(c)) << false << false << false;
    for (const char *name : {"end.", "end ", "end. .", "..."})
        QTest::newRow(name) << QString::fromLatin1(name) << false << false << true;
}

void TestCore::windowsNames()
{
    QFETCH(QString, name);
    QFETCH(bool, refused);
    QFETCH(bool, reserved);
    QFETCH(bool, trailing);
    for (DiscTarget::Id id : {DiscTarget::Fat32, DiscTarget::Windows, DiscTarget::Exfat}) {
        const WindowsNameFit fit = windowsNameFit(discTarget(id), name);
        QCOMPARE(fit.refused, refused);
        QCOMPARE(fit.reserved, reserved);
        QCOMPARE(fit.trailing, trailing);
        // The name is held exactly when none of the three faults is found, so a new fault in
        // windowsNameFit() must reach canHoldName() as well.
        QCOMPARE(canHoldName(discTarget(id), name), !refused && !reserved && !trailing);
    }
    if (trailing)
        QVERIFY(!endsInDotOrBlank(withoutTrailingDotsAndBlanks(name)));
}

void TestCore::foldedHashes()
{
    // A name's hashes agree wherever their forms are equal, on the stack or not.
    for (int size : {1, 255, 256, 257, 600}) {
        const QString upper(size, u'Q'), lower(size, u'q');
        // foldedHash() folds the text itself and hashOfFolded() takes it as folded already. The
        // next check compares a hash made from bytes with one made from UTF-16, which must match
        // for ASCII names.
        QCOMPARE(foldedHash(upper), hashOfFolded(lower));
        QCOMPARE(asciiFoldedHash(upper.toStdString()), foldedHash(lower));
        QCOMPARE(hashOfFolded(upper), hashOfFolded(lower));
    }
    // The two spellings differ in length, 6 and 7 units, and agree only once folded, so the hash
    // must be taken of the folded form and its length.
    QCOMPARE(foldedHash(QStringLiteral("Stra\u00dfe")), foldedHash(QStringLiteral("STRASSE")));
    QVERIFY(foldedHash(QStringLiteral("a")) != foldedHash(QStringLiteral("b")));
    // Generated hashes, a few of them twice: the set holds every one, the repeated ones are
    // found, and few that are not there are taken for there.
    std::vector<std::uint64_t> hashes;
    for (std::uint64_t i = 0; i < 5000; ++i)
        hashes.push_back(qHash(i));
    // The three are copied out first, because a vector cannot insert a range of its own elements
    // into itself. They land at indices 5000 to 5002, behind the 5000 generated hashes.
    const std::vector<std::uint64_t> repeated{hashes[3], hashes[1234], hashes[4999]};
    hashes.insert(hashes.end(), repeated.begin(), repeated.end());
    // Only the hashes that do repeat are looked for. The test does not ask that single ones be
    // absent, so the set may hold more than the true repeats.
    const HashSet twice = maybeRepeated(hashes);
    for (std::uint64_t hash : repeated)
        QVERIFY(twice.contains(hash));
    const HashSet all{std::vector<std::uint64_t>(hashes)};
    int strangers = 0;
    for (std::uint64_t i = 0; i < 5000; ++i) {
        QVERIFY(all.contains(hashes[i]));
        // The numbers 5000 to 9999 were never put in. qHash() without a seed gives the same values
        // on each run, so the count of strangers is fixed and the test can demand none.
        strangers += all.contains(qHash(i + 5000)) ? 1 : 0;
    }
    QCOMPARE(strangers, 0);
}

void TestCore::isoNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    // Whether iso9660, iso9660-2, iso9660-1999 and udf hold it as it is.
    QTest::addColumn<QList<bool>>("held");
    QTest::addColumn<QString>("level1"); // what genisoimage -iso-level 1 writes for it
    const auto row = [](const char *tag, const QString &name, bool folder, QList<bool> held, const char *level1) {
        QTest::newRow(tag) << name << folder << held << QString::fromLatin1(level1);
    };
    row("8.3", QStringLiteral("ABCDEFGH.TXT"), false, {true, true, true, true}, "ABCDEFGH.TXT");
    row("stem of 9", QStringLiteral("ABCDEFGHI.TXT"), false, {false, true, true, true}, "ABCDEFGH.TXT");
    row("extension of 4", QStringLiteral("AB.CDEF"), false, {false, true, true, true}, "AB.CDE");
    row("folder 8.3", QStringLiteral("DIR.X"), true, {true, true, true, true}, "DIR.X");
    row("lower case", QStringLiteral("abc.txt"), false, {false, false, true, true}, "ABC.TXT");
    row("blank", QStringLiteral("A B"), false, {false, false, true, true}, "A_B");
    row("two dots", QStringLiteral("A.B.C"), false, {false, false, true, true}, "A_B.C");
    row("leading dot", QStringLiteral(".X"), false, {false, false, true, true}, "_X");
    row("trailing dot", QStringLiteral("TRAIL."), false, {false, false, true, true}, "TRAIL");
    // A lower-case .tar.gz is shortened to .tgz before the cut to 8.3, while the capitals of the
    // next row are not: there the last dot stays and the other becomes an underscore.
    row("tar.gz", QStringLiteral("x.tar.gz"), false, {false, false, true, true}, "X.TGZ");
    row("TAR.GZ", QStringLiteral("X.TAR.GZ"), false, {false, false, true, true}, "X_TAR.GZ");
    // Shortening leaves ".tgz", whose leading dot then becomes an underscore, so the result has no
    // extension.
    row("only .tar.gz", QStringLiteral(".tar.gz"), false, {false, false, true, true}, "_TGZ");
    row("folder tar.gz", QStringLiteral("dir.tar.gz"), true, {false, false, true, true}, "DIR.TGZ");
    row("semicolon", QStringLiteral("A;B"), false, {false, false, true, false}, "A_B");
    row("29 without extension", QString(29, u'N'), false, {false, true, true, true}, "NNNNNNNN");
    row("30 without extension", QString(30, u'N'), false, {false, false, true, true}, "NNNNNNNN");
    // With an extension the second level holds 31 characters, 27 + 1 + 3 here, but without one 29
    // fit and 30 do not, as the rows above show.
    row("31 with extension", QString(27, u'E') + QStringLiteral(".TXT"), false, {false, true, true, true}, "EEEEEEEE.TXT");
    row("folder of 31", QString(31, u'D'), true, {false, false, true, true}, "DDDDDDDD");
    // The limit of iso9660-1999 counts bytes: 69 characters of three bytes make 207, which fits,
    // and the next row's 208 do not. Level 1 writes an underscore for each byte beyond ASCII, so
    // three characters already fill the eight places.
    row("207 bytes", QString(69, QChar(0x540d)), false, {false, false, true, true}, "________");
    row("208 bytes", QString(208, u'B'), false, {false, false, false, true}, "BBBBBBBB");
    // udf stores Latin-1 text at one byte a character, so 254 fit and 255 do not. In UTF-8 the
    // same name takes 508 bytes, too many for iso9660-1999.
    row("254 of Latin-1", QString(254, QChar(0xe9)), false, {false, false, false, true}, "________");
    row("255 of ASCII", QString(255, u'U'), false, {false, false, false, false}, "UUUUUUUU");
    // One character beyond Latin-1 makes udf store the whole name at two bytes a unit: 127 units
    // take 254 bytes and fit, while the 128 of the next row take 256.
    row("127 of UTF-16", QChar(0x3a3) + QString(126, u'a'), false, {false, false, true, true}, "__AAAAAA");
    row("128 of UTF-16", QChar(0x3a3) + QString(127, u'a'), false, {false, false, true, false}, "__AAAAAA");
}

void TestCore::isoNames()
{
    QFETCH(QString, name);
    QFETCH(bool, folder);
    QFETCH(QList<bool>, held);
    QFETCH(QString, level1);
    // This is the order of the flags in the held column; Iso9660v2 is the target that column calls
    // iso9660-1999.
    const QList<DiscTarget::Id> targets{DiscTarget::Iso9660, DiscTarget::Iso9660Long, DiscTarget::Iso9660v2, DiscTarget::Udf};
    for (qsizetype t = 0; t < targets.size(); ++t) {
        const DiscTarget &target = discTarget(targets[t]);
        QVERIFY2(canHoldName(target, name, folder) == held[t], qPrintable(target.name.toString()));
    }
    const std::string bytes = name.toStdString();
    QCOMPARE(writtenName(discTarget(DiscTarget::Iso9660), DiscWriter::Genisoimage, bytes, folder), level1);
    // What a level keeps, both programs write as it is.
    for (DiscTarget::Id id : {DiscTarget::Iso9660, DiscTarget::Iso9660Long}) {
        for (DiscWriter writer : {DiscWriter::Genisoimage, DiscWriter::Xorriso}) {
            if (canHoldName(discTarget(id), name, folder))
                QCOMPARE(writtenName(discTarget(id), writer, bytes, folder), name);
        }
    }
}

// Names made of stems and ends that each cut and mapping treats apart: where writersAgree()
// says both programs write the same, they do; and it says so for some names of each level.
void TestCore::isoWritersAgree()
{
    // Stems that end in tar join with the ends .gz and .GZ to make a .tar.gz across the seam, in
    // several spellings. They are bytes, not text, since the last one is not valid UTF-8.
    const QList<QByteArray> stems{"", "a", "ABCDEFGH", "abcdefghi", "a b", "x.y", ".x", QByteArray(29, 'n'),
                                  QByteArray(30, 'N'), QByteArray(31, 'n'), "x.tar", "X_TAR", "x-Tar", "caf\xc3\xa9",
                                  "a\x7f", ".abcd", "\xe2\x82"};
    const QList<QByteArray> ends{"", ".", ".gz", ".GZ", ".txt", ".tar.gz", ".TAR.GZ", "_tar.gz", ".c.", "..",
                                 ".abcd", "." + QByteArray(29, 'e')};
    for (DiscTarget::Id id : {DiscTarget::Iso9660, DiscTarget::Iso9660Long}) {
        const DiscTarget &target = discTarget(id);
        int agreeing = 0;
        for (const QByteArray &stem : stems) {
            for (const QByteArray &end : ends) {
                const std::string name = (stem + end).toStdString();
                for (bool folder : {false, true}) {
                    // writersAgree() is not told whether the name is a folder's, so a yes must
                    // hold for a file and for a folder alike.
                    if (!writersAgree(target, name))
                        continue;
                    ++agreeing;
                    QVERIFY2(writtenName(target, DiscWriter::Genisoimage, name, folder)
                                 == writtenName(target, DiscWriter::Xorriso, name, folder),
                             name.c_str());
                }
            }
        }
        // If writersAgree() always said no, nothing would be compared; this makes sure that some
        // names were.
        QVERIFY(agreeing > 0);
    }
}

void TestCore::depthAndPaths()
{
    const DiscTarget &joliet = discTarget(DiscTarget::Joliet);
    const DiscTarget &longer = discTarget(DiscTarget::JolietLong);
    QCOMPARE(discTargets().first().id, DiscTarget::Joliet);
    QCOMPARE(discTarget(u"romeo"), nullptr);
    QCOMPARE(joliet.nameLimit, defaultNameLimit);
    QVERIFY(canHoldDepth(joliet, 7));
    QVERIFY(!canHoldDepth(joliet, 8));
    // 240 bytes: one for the root, and for each name one and two a unit.
    for (int names = 1; names <= 7; ++names) {
        // The units include the slashes between names. For three names, 120 units are 2 slashes
        // and 118 units of names: 1 + 3 + 2 × 118 = 240 bytes, which just fits. Two more names add
        // two slashes and two bytes, hence one more unit for every second name.
        const int units = 119 + (names - 1) / 2;
        QVERIFY(canHoldPathLength(joliet, units, names));
        QVERIFY(!canHoldPathLength(joliet, units + 1, names));
    }
    QVERIFY(canHoldPathLength(longer, 100000, 7));
    QVERIFY(!canHoldName(joliet, u""));
    QVERIFY(!canHoldName(joliet, u".."));
}

void TestCore::windowAndCheckerAgree_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("clash");
    QTest::newRow("ASCII case") << QByteArray("PIZZA.txt") << QByteArray("pizza.txt") << true;
    QTest::newRow("A and a") << QByteArray("A") << QByteArray("a") << true;
    QTest::newRow("Z and z") << QByteArray("Z") << QByteArray("z") << true;
    // These differ by 0x20, just as a capital and its small letter do, so lowering by that bit
    // without checking for a letter would join them.
    QTest::newRow("@ and `") << QByteArray("@") << QByteArray("`") << false;
    QTest::newRow("[ and {") << QByteArray("[") << QByteArray("{") << false;
    // The literal is split because a \x escape takes all the hex digits that follow, and the e
    // would become part of it.
    QTest::newRow("full folding") << QByteArray("Stra\xc3\x9f" "e") << QByteArray("STRASSE") << true;
    // Names that are not UTF-8 compare by the text the window shows for them.
    QTest::newRow("not UTF-8, case") << QByteArray("CAF\xe9") << QByteArray("caf\xe9") << true;
    // The bytes e9 and e8 both show as U+FFFD, so the names look the same in the window and clash,
    // though their bytes differ.
    QTest::newRow("not UTF-8, shown alike") << QByteArray("caf\xe9") << QByteArray("caf\xe8") << true;
    QTest::newRow("not UTF-8 beside U+FFFD") << QByteArray("caf\xe9") << QByteArray("caf\xef\xbf\xbd") << true;
    QTest::newRow("cut-off sequence") << QByteArray("a\xe2\x82") << QByteArray("A\xe2") << true;
    QTest::newRow("different") << QByteArray("report.txt") << QByteArray("rapport.txt") << false;
}

// The window's answer comes from its hints; the checker's from the program itself, run on a
// folder that holds both names.
void TestCore::windowAndCheckerAgree()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, clash);

    // The index is given the address of the list, so the list is declared first and outlives it.
    NativeNames files;
    files.append(first.toStdString());
    const NameIndex index(&files, nullptr);
    // The first name is in the folder and the second is the one typed. The limit of 1000 is far
    // above these lengths, so the length does not decide the hint.
    const NameHint hint = nameHint(displayName(second.toStdString()), 1000, {}, index, {});
    QCOMPARE(hint.kind == NameHint::Clashes || hint.kind == NameHint::Taken, clash);

    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    for (const QByteArray &name : {first, second}) {
        // The files are made by their exact bytes, which QFile could not do for names that are not
        // UTF-8. O_EXCL makes the second open fail where the file system itself takes both names
        // for one.
        const int fd = ::open(folder + '/' + name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    QProcess check;
    check.start(QStringLiteral(BREVITOOL_CHECK), {QStringLiteral("--limit"), QStringLiteral("0"),
                                                  QStringLiteral("--format"), QStringLiteral("csv"), dir.path()});
    // This fails too when the program cannot start or takes longer than the default 30 seconds.
    QVERIFY(check.waitForFinished());
    const QList<QByteArray> lines = check.readAllStandardOutput().split('\n');
    int clashes = 0;
    QList<int> lengths;
    for (const QByteArray &line : lines) {
        // The checker writes one clash line for each of the two names, hence 2 for one clashing
        // pair.
        clashes += line.startsWith("clash,");
        if (line.startsWith("long-name,"))
            lengths.append(line.split(',')[1].toInt());
    }
    QCOMPARE(clashes, clash ? 2 : 0);
    // Every name is long at the limit 0, counted as the window counts it.
    std::sort(lengths.begin(), lengths.end());
    // Both lists are sorted, so the test does not depend on the order in which the checker reports
    // the names.
    QList<int> windowLengths{int(displayLength(first.toStdString())), int(displayLength(second.toStdString()))};
    std::sort(windowLengths.begin(), windowLengths.end());
    QCOMPARE(lengths, windowLengths);
    // The files are removed by their bytes, since a name that is not UTF-8 does not survive the
    // way through QString by which QTemporaryDir clears its folder.
    for (const QByteArray &name : {first, second})
        ::unlink(folder + '/' + name);
}

QTEST_MAIN(TestCore)
#include "test_core.moc"
