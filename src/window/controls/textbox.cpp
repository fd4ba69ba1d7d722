#include "textbox.h"

#include <QKeyEvent>

TextBox::TextBox(QWidget *parent) : QPlainTextEdit(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, &TextBox::noteChange);
}

QString TextBox::text() const
{
    if (!edited)
        return written;
    // The raw text separates paragraphs by U+2029 and keeps every other character as typed.
    return document()->toRawText().replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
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
    writing = false;
    Q_EMIT changed();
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
