// SPDX-License-Identifier: MIT
#include "focusstyle.h"

#include "contrast.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QWidget>

namespace {
constexpr int ringWidth = 2;

// The colour around a control: its parent's background, or its own when it has no parent.
QColor surroundings(const QWidget *widget, const QStyleOption *option)
{
    if (widget && widget->parentWidget()) {
        const QWidget *parent = widget->parentWidget();
        return parent->palette().color(parent->backgroundRole());
    }
    return option->palette.color(QPalette::Window);
}

// Draws two nested outlines, each one pixel wide, just inside the rectangle.
void drawRing(QPainter *painter, const QRect &rect, const QColor &outer, const QColor &inner)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    // A pen of width 0 is cosmetic: it stays one pixel wide whatever the painter's scale.
    painter->setPen(QPen(outer, 0));
    // drawRect() with a pen covers one pixel more than the rectangle's width and height. For a
    // width of 100 the outer line therefore spans pixels 0 to 99, and the inner one 1 to 98.
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
    painter->setPen(QPen(inner, 0));
    painter->drawRect(rect.adjusted(1, 1, -2, -2));
    painter->restore();
}

// Only focus that the keyboard moved is ringed: the focus a click gives, or the window's
// first focus at its start, shows none, as on the desktops.
void ringControl(QPainter *painter, const QStyleOption *option, const QWidget *widget,
                 QPalette::ColorRole text)
{
    if (option->state & QStyle::State_HasFocus && option->state & QStyle::State_KeyboardFocusChange)
        drawRing(painter, option->rect, contrastingExtreme(surroundings(widget, option)),
                 option->palette.color(text));
}
}

void FocusStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    switch (element) {
    case CE_PushButton:
        ringControl(painter, option, widget, QPalette::ButtonText);
        break;
    case CE_ShapedFrame: // the frame of a list, a tree or a text box
        if (qobject_cast<const QAbstractScrollArea *>(widget)) {
            // The frame is a line wider than the style's, for the ring's inner line, and that
            // line has the face's colour where no ring is.
            painter->save();
            painter->setPen(option->palette.color(QPalette::Base));
            painter->drawRect(option->rect.adjusted(1, 1, -2, -2));
            painter->restore();
        }
        ringControl(painter, option, widget, QPalette::Text);
        break;
    case CE_MenuBarItem:
        // The bar has the focus while the keyboard moves through its items.
        if (option->state & State_Selected && widget && widget->hasFocus()) {
            const QColor text = option->palette.color(QPalette::WindowText);
            drawRing(painter, option->rect, text, text);
        }
        break;
    default:
        break;
    }
}

void FocusStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                               QPainter *painter, const QWidget *widget) const
{
    // A push button's face is its own colour, even, where styles draw a gradient from it; a
    // press darkens it a little, and a darker line edges it.
    if (element == PE_PanelButtonCommand && qobject_cast<const QPushButton *>(widget)) {
        const QColor face = option->palette.color(QPalette::Button);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(face.darker(200));
        painter->setBrush(option->state & State_Sunken ? face.darker(115) : face);
        painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int FocusStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    const int base = QProxyStyle::pixelMetric(metric, option, widget);
    // Room for the whole ring inside a list's, a tree's or a text box's frame, where the view
    // that it holds would otherwise paint over the ring's inner line.
    if (metric == PM_DefaultFrameWidth && qobject_cast<const QAbstractScrollArea *>(widget))
        return qMax(base, ringWidth);
    return base;
}

void FocusStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                    QPainter *painter, const QWidget *widget) const
{
    // A combo box is drawn as a complex control, so its ring is added here and not in
    // drawControl(), again on top of the base style's painting.
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_ComboBox)
        ringControl(painter, option, widget, QPalette::ButtonText);
}
