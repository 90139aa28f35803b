/*
 * Asks fontconfig for a font family that covers Simplified Chinese. FindChineseFontFamily builds a
 * pattern from the asked faces, then serif and sans-serif, tagged zh-cn. It lets the configuration
 * substitute, sorts every font against the pattern and keeps the first family whose language set
 * covers zh-cn exactly. ChineseFontFamily caches each answer per face list and warns once when it
 * is empty.
 */
#include "platform/ui/ChineseFont.h"

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <map>

std::string FindChineseFontFamily(FcConfig* config, const std::vector<std::string>& faces)
{
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return std::string();
    // Empty faces are skipped; the generic families added next rank below every asked face.
    for (const std::string& face : faces)
        if (!face.empty())
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("serif"));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);

    std::string family;
    FcResult result = FcResultNoMatch;
    // Every font, best first: the faces asked for, then the serif and the
    // sans-serif families that the configuration prefers for Chinese.
    FcFontSet* fonts = FcFontSort(config, pattern, FcFalse, nullptr, &result);
    // The loop stops at the first match, because family is then non-empty; a null set from
    // FcFontSort leaves the result empty.
    for (int i = 0; fonts && i < fonts->nfont && family.empty(); ++i) {
        FcLangSet* langs = nullptr;
        FcChar8* name = nullptr;
        // Only FcLangEqual counts, so a font that covers Chinese only for another territory is
        // passed over.
        if (FcPatternGetLangSet(fonts->fonts[i], FC_LANG, 0, &langs) == FcResultMatch &&
            FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("zh-cn")) == FcLangEqual &&
            FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch && name)
            family = reinterpret_cast<const char*>(name);
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcPatternDestroy(pattern);
    return family;
}

std::string ChineseFontFamily(const std::vector<std::string>& faces)
{
    // Asked on the user-interface thread only.
    static std::map<std::vector<std::string>, std::string> found;
    static bool told = false;
    auto it = found.find(faces);
    // An empty answer is cached too, so a list with no Chinese font is searched only once.
    if (it == found.end())
        it = found.emplace(faces, FindChineseFontFamily(nullptr, faces)).first;
    // told is shared by all lists, so the warning appears at most once in the process.
    if (it->second.empty() && !told) {
        told = true;
        std::fputs("No font with Chinese glyphs is installed: the dialogs' Chinese texts cannot be shown "
                   "(on Debian, install fonts-arphic-uming).\n",
                   stderr);
    }
    return it->second;
}
