// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QToolButton;

// The title bar of a window that draws its own frame: the window's title, and the buttons that
// minimise and close it. The window keeps one size, so it has no button to maximise it. It lies
// across the top of the window, which leaves room for it; dragging it moves the window.
class TitleBar : public QWidget
{
    Q_OBJECT

public:
    explicit TitleBar(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QToolButton *minimiseButton;
    QToolButton *closeButton;
};
