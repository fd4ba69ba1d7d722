// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class QWidget;

// Words that a screen reader says at once about a control, without moving the focus. Qt's
// AT-SPI bridge (Qt 6.4) has no announcement event, and it sends a change of name or
// description with the object in place of the new text, which a screen reader cannot speak.
// So the words are an accessible notification of the control's that shows anew each time it
// is given words, with one label in it that holds them: a screen reader reads such a
// notification as it shows, as it reads the desktop's (Orca speaks its role and its labels,
// shows them in braille and keeps them among the notifications it can repeat).
class Announcement : public QObject
{
    Q_OBJECT

public:
    explicit Announcement(QWidget *control);

    QString text() const { return words; }
    void say(const QString &text);

private:
    QString words;
    QObject *label; // the label's object, for its accessible interface
};
