// Dialog units: a template's positions and sizes are in units of a quarter of
// the dialog font's average character width and an eighth of its height.
#pragma once

#include <QFont>
#include <QRect>

class QString;

struct DialogBaseUnits
{
    int cx; // average character width in pixels
    int cy; // character height in pixels
};

// a * b / c rounded to the nearest integer, halves away from zero; -1 when c is 0.
int MulDiv(int a, int b, int c);

// The template font: the font that fontconfig picks for Chinese text, asked
// first for the template's face ("宋体" and its other names ask for the
// Song-style CJK fonts that Debian installs), then for serif, then for
// sans-serif; the size is in points at 96 pixels per inch.
QFont DialogFont(const char* faceName, int pointSize);

// The base units of a font: the average width of the 52 Latin letters,
// rounded, and the line height.
DialogBaseUnits BaseUnitsOf(const QFont& font);

// Pixels of a dialog-unit rectangle: each of x, y, cx and cy is converted on
// its own, as the controls are created.
QRect DialogUnitsToPixels(int x, int y, int cx, int cy, DialogBaseUnits base);
