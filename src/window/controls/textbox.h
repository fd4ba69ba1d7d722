// SPDX-License-Identifier: MIT
#pragma once

#include <QPlainTextEdit>

// A multi-line text box without scroll bars. Its text is exactly what was written into it,
// untouched by the conversions of plain-text editing (line and paragraph separators, no-break
// spaces), until the user edits it; then each line break written keeps its form (CR LF, a
// lone LF or a lone CR) and each line break typed counts as CR LF. It raises changed() after
// every change of the text and clicked() when the user clicks into it.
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
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void noteChange();
    void followEdit(int from, int removed, int added);

    QString written;           // the text last written, while the user has not edited it
    QString rawText;           // the document's text as last seen, U+2029 between blocks
    QStringList breaks;        // the form of each break between blocks, in order
    bool edited = false;
    bool writing = false;
};
