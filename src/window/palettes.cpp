// SPDX-License-Identifier: MIT
#include "palettes.h"

#include "contrast.h"

#include <QScrollBar>
#include <QWidget>

void paint(QWidget *widget, QPalette::ColorRole role, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

// A background of the window's own with a text colour of its own too, so that the text reads
// on it under any desktop theme, a dark one as well.
void paintReadable(QWidget *widget, QPalette::ColorRole background, const QColor &color,
                   const QColor &text)
{
    QPalette palette = widget->palette();
    palette.setColor(background, color);
    const QPalette::ColorRole textRoles[] = {QPalette::Text, QPalette::WindowText, QPalette::ButtonText};
    for (QPalette::ColorRole role : textRoles)
        palette.setColor(role, text);
    widget->setPalette(palette);
    // Its scroll bars keep the desktop's faces, and their arrows the colour that reads on them.
    for (QScrollBar *bar : widget->findChildren<QScrollBar *>()) {
        QPalette faces = bar->palette();
        const QColor arrows = contrastingExtreme(faces.color(QPalette::Button));
        for (QPalette::ColorRole role : textRoles)
            faces.setColor(role, arrows);
        bar->setPalette(faces);
    }
}

// A disabled container greys out what it holds; this keeps a control readable inside one.
void keepEnabledLook(QWidget *widget)
{
    QPalette palette = widget->palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = QPalette::ColorRole(role);
        palette.setColor(QPalette::Disabled, r, palette.color(QPalette::Active, r));
    }
    widget->setPalette(palette);
}
