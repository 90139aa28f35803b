// Icon IDR_MAINFRAME: a blue globe with yellow pages linked by a red thread, in
// two images (32 x 32 and 16 x 16) of the 16-colour palette.
// Each character of a row is one pixel; the space is transparent.
#include "res/Resources.h"

#include "res/resource.h"

namespace {

// Kept in XPM form. The first string gives width, height, colour count and characters per pixel,
// so this image has 9 colour lines followed by 32 rows of 32 characters.
const char* const kIconLarge[] = {
    "32 32 9 1",
    "  c None",
    ". c #000000",
    "A c #00FFFF",
    "B c #0000FF",
    "R c #FF0000",
    "W c #FFFFFF",
    "Y c #FFFF00",
    "n c #000080",
    "t c #008080",
    "                                ",
    "                                ",
    "            nnnnnnn             ",
    "         nnnnAAABBnnnn          ",
    "        nnAAAAAABBBBBnn         ",
    "      nnWWWWWWWWAAAAAAAnn       ",
    "     nn..WWWWWWAAAAAAAAAnn      ",
    "     n.YY.AAAAAABBBBBBBBBn      ",
    "    n.YYYY.AAABABBBBBBBBBAn     ",
    "   nn.YYYY.RAABABBBBBB...Bnn    ",
    "   nW.YYYY.RRRRRRBBBB..Y..An    ",
    "   nWA.YY.AABBRRRRRR..YYY..n    ",
    "  nnAAA..ABBBBBABBBB.YYYYY.nn   ",
    "  nAAAAABBBBBBBABBBB..YYY..An   ",
    "  nABBBBBBBBBBBABBBBB..Y..BAn   ",
    "  nAAAAAAAAAAAAAAAAARR...AAAn   ",
    "  nABBBBBBBBBBBABBBRRBBBBBBAn   ",
    "  nABBBBBBBBBBBABBRRBBBBBBBAn   ",
    "  nnBBBBBBBBBBBABRRBBBBBBBBnn   ",
    "   nABBBBBBBBBBARRBBBBBBBBAn    ",
    "   nABBBBBBBBBBRRBBBBBBBBBAn    ",
    "   nnBBBBBB....RBBBBBBBBBBnn    ",
    "    nABBBB.YYYY.BBBBBBBBBAn     ",
    "     nBBBB.YYYY.BBBBBBBBBn      ",
    "     nnAAA.YYYY.AAAAAAAAnn      ",
    "      nnAA.YYYY.AAAAAAtnn       ",
    "        nnB....ABBBBBnn         ",
    "         nnnnBBABBnnnn          ",
    "            nnnnnnn             ",
    "                                ",
    "                                ",
    "                                "
};

// The same layout at 16 x 16 with 7 colours: 7 colour lines, then 16 rows of 16 characters.
const char* const kIconSmall[] = {
    "16 16 7 1",
    "  c None",
    ". c #000000",
    "A c #00FFFF",
    "B c #0000FF",
    "R c #FF0000",
    "Y c #FFFF00",
    "n c #000080",
    "     nnnnn      ",
    "   nnnBBAnnn    ",
    "  nnBAABABBnn   ",
    " n....BBABBBnn  ",
    " n.YY.BBABBBBn  ",
    "nn.YY.RBABBBBnn ",
    "nB....RBABBBBBn ",
    "nBBBBBBRABBBBBn ",
    "nAAAAAAARAAAAAn ",
    "nnBBBBBBAR....n ",
    " nBBBBBBAR.YY.  ",
    " nnBBBBBAB.YY.  ",
    "  nnBBBBAB....  ",
    "   nnnBBAnnn    ",
    "     nnnnn      ",
    "                "
};

} // namespace

// Both sizes are registered under one id, IDR_MAINFRAME, which the about box's icon control also
// names.
void RegisterIcons() { AfxRegisterIcon(IDR_MAINFRAME, kIconLarge, kIconSmall); }
