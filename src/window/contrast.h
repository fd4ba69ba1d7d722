// SPDX-License-Identifier: MIT
#pragma once
// Contrast of colours as the accessibility guidelines for the web (WCAG 2.x) measure it: text
// reads at 4.5:1 and more, a focus indicator or a control's edge shows at 3:1 and more.

#include <QColor>

// The relative luminance of a colour, from 0 for black to 1 for white.
double relativeLuminance(const QColor &color);

// From 1:1 for two equal colours to 21:1 for black and white, whichever is the lighter.
double contrastRatio(const QColor &one, const QColor &other);

// Black or white, whichever stands out more against the colour.
QColor contrastingExtreme(const QColor &background);
