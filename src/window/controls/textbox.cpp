// SPDX-License-Identifier: MIT
#include "textbox.h"

#include <QKeyEvent>

namespace {
const QString typedBreak = QStringLiteral("\r\n");

// The breaks between blocks that the document makes of a text, in their written forms: it
// breaks at CR LF, a lone CR or LF, U+2029, and its frame marks U+FDD0 and U+FDD1.
QStringList breaksIn(const QString &text)
{
    QStringList found;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (c == u'\r' && text.mid(at + 1, 1) == u"\n")
            found.append(text.mid(at++, 2));
        else if (c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator || c == QChar(0xfdd0)
                 || c == QChar(0xfdd1))
            found.append(c);
    }
    return found;
}
}

TextBox::TextBox(QWidget *parent) : QPlainTextEdit(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    connect(document(), &QTextDocument::contentsChange, this, &TextBox::followEdit);
    connect(this, &QPlainTextEdit::textChanged, this, &TextBox::noteChange);
}

QString TextBox::text() const
{
    if (!edited)
        return written;
    // The raw text separates blocks by U+2029 and keeps every other character as typed.
    QString whole;
    whole.reserve(rawText.size() + breaks.size());
    qsizetype nextBreak = 0;
    for (const QChar c : rawText) {
        if (c == QChar::ParagraphSeparator)
            whole += breaks.value(nextBreak++, typedBreak);
        else
            whole += c;
    }
    return whole;
}

void TextBox::setText(const QString &newText)
{
    // Like typing, a write raises changed() only when it changes the text.
    if (newText == text())
        return;
    written = newText;
    edited = false;
    writing = true;
    setPlainText(newText);
    rawText = document()->toRawText();
    breaks = breaksIn(newText);
    writing = false;
    Q_EMIT changed();
}

// Keeps the written form of every break that an edit leaves, and gives each break it makes
// the typed form. The edit's range is narrowed to what changed in it, as a change of format
// alone reports text that stays.
void TextBox::followEdit(int from, int removed, int added)
{
    if (writing)
        return;
    const QString now = document()->toRawText();
    QStringView before = QStringView(rawText).mid(from, removed);
    QStringView after = QStringView(now).mid(from, added);
    while (!before.isEmpty() && !after.isEmpty() && before.front() == after.front()) {
        before = before.mid(1);
        after = after.mid(1);
        ++from;
    }
    while (!before.isEmpty() && !after.isEmpty() && before.back() == after.back()) {
        before.chop(1);
        after.chop(1);
    }
    const qsizetype first = QStringView(rawText).left(from).count(QChar::ParagraphSeparator);
    breaks.remove(first, before.count(QChar::ParagraphSeparator));
    breaks.insert(first, after.count(QChar::ParagraphSeparator), typedBreak);
    rawText = now;
}

void TextBox::noteChange()
{
    if (writing)
        return;
    edited = true;
    Q_EMIT changed();
}

void TextBox::keyPressEvent(QKeyEvent *event)
{
    // Shift+Enter would type a Unicode line separator, which shows as a line break but is
    // none in the text: every line break typed is a paragraph break, CR LF in the text.
    if (event->matches(QKeySequence::InsertLineSeparator)) {
        insertPlainText(QStringLiteral("\n"));
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TextBox::mousePressEvent(QMouseEvent *event)
{
    QPlainTextEdit::mousePressEvent(event);
    Q_EMIT clicked();
}
