#include "textbox.h"

namespace {
const QString crLf = QStringLiteral("\r\n");
const QString lineFeed = QStringLiteral("\n");
}

TextBox::TextBox(QWidget *parent) : QPlainTextEdit(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, &TextBox::changed);
}

QString TextBox::text() const
{
    return toPlainText().replace(lineFeed, crLf);
}

void TextBox::setText(const QString &newText)
{
    // Like typing, a write raises changed() only when it changes the text.
    if (newText != text())
        setPlainText(QString(newText).replace(crLf, lineFeed));
}

void TextBox::mousePressEvent(QMouseEvent *event)
{
    QPlainTextEdit::mousePressEvent(event);
    Q_EMIT clicked();
}
