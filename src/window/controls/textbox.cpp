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
    connect(this, &QPlainTextEdit::textChanged, this, &TextBox::Change);
}

QString TextBox::Text() const
{
    return toPlainText().replace(lineFeed, crLf);
}

void TextBox::setText(const QString &text)
{
    // Like typing, a write raises Change only when it changes the text.
    if (text != Text())
        setPlainText(QString(text).replace(crLf, lineFeed));
}

void TextBox::mousePressEvent(QMouseEvent *event)
{
    QPlainTextEdit::mousePressEvent(event);
    Q_EMIT Click();
}
