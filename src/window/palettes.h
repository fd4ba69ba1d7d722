// SPDX-License-Identifier: MIT
#pragma once
// The window's own colours, put into its controls' palettes.

#include <QColor>
#include <QPalette>

class QWidget;

// One colour of the widget's palette.
void paint(QWidget *widget, QPalette::ColorRole role, const QColor &color);
// A background of the window's own with a text colour of its own too, so that the text reads
// on it under any desktop theme, a dark one as well.
void paintReadable(QWidget *widget, QPalette::ColorRole background, const QColor &color,
                   const QColor &text = Qt::black);
// A disabled container greys out what it holds; this keeps a control readable inside one.
void keepEnabledLook(QWidget *widget);
