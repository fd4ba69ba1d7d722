// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QWidget;

// Words that a screen reader says about the control that has the focus, without moving the
// focus: a new description of the control, said once its changes pause (after a burst of
// typing, once). A screen reader speaks a change of the focused control's description that
// comes with its text; Qt's AT-SPI bridge (Qt 6.4) sends the change with the object in place
// of the text, which says nothing, so the change goes once more, with the text, from the
// bridge's own connection to the accessibility bus and for the same object. Where there is no
// such bridge, the description alone tells.
class Announcement : public QObject
{
    Q_OBJECT

public:
    explicit Announcement(QWidget *control);

    QString text() const { return words; }
    void say(const QString &text);

private:
    void send();

    QWidget *control;
    QString words;
    QTimer pause;
};
