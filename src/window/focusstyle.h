// SPDX-License-Identifier: MIT
#pragma once

#include <QProxyStyle>

// A style that shows keyboard focus plainly on a window of fixed colours: once the keyboard has
// moved the focus, the control that has it gets a ring two pixels wide along its edge, outside in black or white, whichever
// stands out against what surrounds the control, inside in the control's own text colour,
// which reads on its face. The menu bar rings the item that the keyboard has reached. A push
// button's face is drawn in its palette's button colour, flat.
// Everything else is drawn by the style it wraps (the application's when none is given).
class FocusStyle : public QProxyStyle
{
public:
    explicit FocusStyle(QStyle *base = nullptr) : QProxyStyle(base) {}

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget) const override;
};
