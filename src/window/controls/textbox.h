#pragma once

#include <QPlainTextEdit>

// A multi-line text box without scroll bars. Its text reports each line break as CR LF,
// raises changed() after every change of the text and clicked() when the user clicks into it.
class TextBox : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit TextBox(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);

Q_SIGNALS:
    void changed();
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
