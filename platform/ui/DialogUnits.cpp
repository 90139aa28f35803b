/*
 * Turns a dialog template's face name and point size into a Qt font, measures that font's base
 * units, and scales dialog-unit rectangles to pixels with a rounding multiply-divide. When a
 * template is laid out they run in that order: DialogFont builds the list of candidate faces for
 * ChineseFontFamily, BaseUnitsOf measures the chosen font, and DialogUnitsToPixels applies those
 * units.
 */
#include "platform/ui/DialogUnits.h"

#include "platform/ui/ChineseFont.h"

#include <QFontMetrics>
#include <QStringList>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    // The product is formed in 64 bits, so a large a*b cannot overflow before the division.
    int64_t num = static_cast<int64_t>(a) * b;
    int64_t half = (c < 0 ? -static_cast<int64_t>(c) : c) / 2;
    // The magnitudes are divided and the sign is put back afterwards, so rounding is the same on
    // both sides of zero: MulDiv(7, 4, 8) gives (28 + 4) / 8 = 4, and MulDiv(-7, 4, 8) gives -4.
    bool negative = (num < 0) != (c < 0);
    int64_t q = ((num < 0 ? -num : num) + half) / (c < 0 ? -static_cast<int64_t>(c) : c);
    return static_cast<int>(negative ? -q : q);
}

QFont DialogFont(const char* faceName, int pointSize)
{
    std::vector<std::string> faces;
    QString face = QString::fromUtf8(faceName ? faceName : "");
    if (!face.isEmpty())
        faces.push_back(face.toStdString());
    if (face == QString::fromUtf8("宋体") || face == QString::fromUtf8("新宋体") ||
        face.compare("SimSun", Qt::CaseInsensitive) == 0 || face.compare("NSimSun", Qt::CaseInsensitive) == 0 ||
        face.isEmpty()) {
        // The Song-style CJK fonts Debian installs (fonts-arphic-uming).
        for (const char* song : {"AR PL UMing CN", "AR PL UMing TW", "AR PL UMing HK"})
            faces.push_back(song);
    }
    // The font that draws the Chinese text draws all of the dialog's text, and
    // its Latin letters give the dialog units. Without one, the face as given.
    std::string family = ChineseFontFamily(faces);
    QFont font;
    font.setFamilies({family.empty() ? face : QString::fromStdString(family)});
    // Points become pixels at 96 per inch, and a size of zero or less counts as 9 points:
    // MulDiv(9, 96, 72) = 12 pixels.
    font.setPixelSize(MulDiv(pointSize > 0 ? pointSize : 9, 96, 72));
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

DialogBaseUnits BaseUnitsOf(const QFont& font)
{
    QFontMetrics fm(font);
    int width = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Halving the per-26 width rounds the average over 52 letters: a width of 390 gives 15, then
    // (15 + 1) / 2 = 8, which is 7.5 rounded up.
    return DialogBaseUnits{(width / 26 + 1) / 2, fm.height()};
}

QRect DialogUnitsToPixels(int x, int y, int cx, int cy, DialogBaseUnits base)
{
    // With base.cx 7, x = 10 gives MulDiv(10, 7, 4) = 17.5, rounded to 18.
    return QRect(MulDiv(x, base.cx, 4), MulDiv(y, base.cy, 8), MulDiv(cx, base.cx, 4), MulDiv(cy, base.cy, 8));
}
