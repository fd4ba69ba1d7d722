// SPDX-License-Identifier: MIT
// The window's texts are translatable: each goes through the translators installed, in the
// context that the translation template, made by lupdate with the build, holds it in.

#include "fixture.h"

#include "core/namehint.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {
// A translation into no language: every text comes back behind its context, so that a text
// that reached no translator shows as it is.
class MarkingTranslator : public QTranslator
{
public:
    // No translation file is loaded, so the base class would call this translator empty, an answer
    // that installTranslator() looks at.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        return marked(QString::fromUtf8(context), QString::fromUtf8(sourceText));
    }
    // Both arguments go in with one arg() call, so a %1 inside the text stays for the caller to
    // fill: "%1" becomes "[Searcher] %1". With an empty text the result is the bare marker,
    // "[Searcher] ".
    static QString marked(const QString &context, const QString &text)
    {
        return QStringLiteral("[%1] %2").arg(context, text);
    }
};

// The template's texts, by context, as patterns in which each place marker (%1, %2, ...)
// stands for any text.
QMultiHash<QString, QRegularExpression> templateTexts()
{
    QMultiHash<QString, QRegularExpression> texts;
    QFile file(QStringLiteral(BREVITOOL_TRANSLATION_TEMPLATE));
    // Without the template the hash is empty, so no text is found in it and the tests fail.
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    QXmlStreamReader xml(&file);
    // In a template the name element of a context comes before its messages, so a source text
    // belongs to the name read last.
    QString context;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"name") {
            context = xml.readElementText();
        } else if (xml.name() == u"source") {
            // The fixed pieces between the markers are escaped before they are joined, or the .*
            // put between them would be escaped as well: "a%1b%2" gives "a.*b.*".
            QStringList parts = xml.readElementText().split(QRegularExpression(QStringLiteral("%\\d")));
            for (QString &part : parts)
                part = QRegularExpression::escape(part);
            // Anchored, so that a short source such as a single word does not match inside a
            // longer text.
            texts.insert(context, QRegularExpression(QRegularExpression::anchoredPattern(
                                      parts.join(QStringLiteral(".*")))));
        }
    }
    return texts;
}

bool inTemplate(const QMultiHash<QString, QRegularExpression> &texts, const QString &context,
                const QString &text)
{
    // An unknown context gives an empty range, for which any_of is false.
    const auto [first, last] = texts.equal_range(context);
    return std::any_of(first, last, [&](const QRegularExpression &source) {
        return source.match(text).hasMatch();
    });
}

// Every text that the window's controls show or tell assistive technology, the window's own
// caption (the program's name) aside.
QStringList shownTexts(const Searcher &window)
{
    QStringList texts;
    for (const QWidget *widget : window.findChildren<QWidget *>()) {
        texts << widget->accessibleName();
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            texts << button->text();
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            texts << label->text();
    }
    for (const QAction *action : window.findChildren<QAction *>())
        texts << action->text();
    texts.removeAll(QString());
    return texts;
}

// The title and label of the Length dialog, which is cancelled.
QStringList limitDialogTexts(const WindowInFolder &window)
{
    QStringList texts;
    // The answer has to be set up before the action is triggered, since texts is returned as soon
    // as trigger() comes back. Another kind of dialog would be closed too, but would add no texts.
    answerNextModal([&texts](QWidget *dialog) {
        if (auto *input = qobject_cast<QInputDialog *>(dialog))
            texts << input->windowTitle() << input->labelText();
        dialog->close();
    });
    window->findChild<QAction *>(ObjectNames::lengthItem)->trigger();
    return texts;
}

// The title and text of the message that a start folder which has gone brings.
QStringList refusedFolderTexts()
{
    // Armed before the window is made, as the message appears while it is being built; seen is
    // shared with the handler, which fills it in.
    const std::shared_ptr<MessageSeen> seen = acceptNextMessage();
    // Held by pointer so that the callback can delete the folder while this function is still
    // running.
    auto gone = std::make_unique<TempFolder>();
    WindowInFolder window(gone->path(), [&gone] { gone.reset(); });
    return {seen->title, seen->text};
}
}

class TestTranslation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void windowTexts_data();
    void windowTexts();
    void hints_data();
    void hints();
};

// A test leaves no window and no volume behind.
void TestTranslation::cleanup()
{
    const QString left = leftBehind();
    QVERIFY2(left.isEmpty(), qPrintable(left));
}

void TestTranslation::windowTexts_data()
{
    QTest::addColumn<bool>("translated");
    QTest::newRow("as written") << false;
    QTest::newRow("translated") << true;
}

void TestTranslation::windowTexts()
{
    QFETCH(bool, translated);
    const QMultiHash<QString, QRegularExpression> texts = templateTexts();
    QVERIFY2(!texts.isEmpty(), BREVITOOL_TRANSLATION_TEMPLATE);
    MarkingTranslator translator;
    // The translator is installed before the window is made, so that texts fetched while its
    // controls are built pass through it too.
    if (translated)
        QCoreApplication::installTranslator(&translator);

    TempFolder folder;
    QStringList seen;
    {
        // The first window is gone before refusedFolderTexts() makes its own.
        WindowInFolder window(folder.path());
        seen << shownTexts(*window) << limitDialogTexts(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Brevitool"));
    }
    seen << refusedFolderTexts();
    QCoreApplication::removeTranslator(&translator);

    // The buttons, the menu, the controls' names, the Length dialog and a message at least.
    QVERIFY2(seen.size() >= 17, qPrintable(seen.join(u'|')));
    const QString context = QStringLiteral("Searcher");
    for (const QString &text : std::as_const(seen)) {
        const QString marker = MarkingTranslator::marked(context, QString());
        if (translated) {
            QVERIFY2(text.startsWith(marker), qPrintable(text));
            // The 11 units of "[Searcher] " are taken off before the lookup, as the template holds
            // the bare text.
            QVERIFY2(inTemplate(texts, context, text.mid(marker.size())), qPrintable(text));
        } else {
            QVERIFY2(inTemplate(texts, context, text), qPrintable(text));
        }
    }
}

void TestTranslation::hints_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("countedFolder");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("dot") << "." << "" << QStringList();
    QTest::newRow("control character") << "a\tb" << "" << QStringList();
    QTest::newRow("character a disc cannot record") << "a?b" << "" << QStringList();
    QTest::newRow("taken") << "taken" << "" << QStringList{"taken"};
    QTest::newRow("letter case") << "Taken" << "" << QStringList{"taken"};
    QTest::newRow("too long") << nameOfLength(70) << "" << QStringList();
    // Neither part is too long by itself: 30 and 40 units make 70 against the limit of 64.
    QTest::newRow("too long with the folder") << nameOfLength(30) << "/" + nameOfLength(40) + "/"
                                              << QStringList();
    QTest::newRow("no room left") << "a" << "/" + nameOfLength(70) + "/" << QStringList();
}

void TestTranslation::hints()
{
    QFETCH(QString, name);
    QFETCH(QString, countedFolder);
    QFETCH(QStringList, files);
    const QMultiHash<QString, QRegularExpression> texts = templateTexts();
    NativeNames listed;
    for (const QString &file : std::as_const(files))
        listed.append(nativeName(file));
    // Sorted before the index is built on it. The index is given a pointer to the list, so the
    // list has to live as long.
    listed.sortIgnoringCase();
    const NameIndex index(&listed, nullptr);

    // Fetched before the translator is installed; the second call below passes the same arguments,
    // so the translator makes the difference.
    const QString english = nameHint(name, 64, countedFolder, index, QString()).sentence;
    QVERIFY(!english.isEmpty());
    QVERIFY2(inTemplate(texts, QStringLiteral("NameHint"), english), qPrintable(english));

    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    const QString translated = nameHint(name, 64, countedFolder, index, QString()).sentence;
    // Removed before the check, since a failed QVERIFY2 returns from the function at once.
    QCoreApplication::removeTranslator(&translator);
    QVERIFY2(translated.startsWith(MarkingTranslator::marked(QStringLiteral("NameHint"), QString())),
             qPrintable(translated));
}

QTEST_MAIN(TestTranslation)
#include "test_translation.moc"
