#pragma once

#include <QPlainTextEdit>

// A multi-line text box without scroll bars. Its text reports each line break as CR LF,
// raises Change after every change of the text and Click when the user clicks into it.
class TextBox : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit TextBox(QWidget *parent = nullptr);

    QString Text() const;
    void setText(const QString &text);

Q_SIGNALS:
    void Change();
    void Click();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
