// The font that draws the dialogs' Chinese text, as fontconfig picks it: the
// dialog units are measured in the same font, so that a template's layout
// fits the text that is drawn in it.
#pragma once

#include <string>
#include <vector>

typedef struct _FcConfig FcConfig;

// The first family, in fontconfig's order for the given faces followed by
// serif and then sans-serif, whose fonts cover Chinese (PRC). Empty when no
// font of the configuration does. A null config is the default one.
std::string FindChineseFontFamily(FcConfig* config, const std::vector<std::string>& faces);

// FindChineseFontFamily with the default configuration, looked up once per
// list of faces. When no font covers Chinese it says so on standard error,
// once in the process, and returns an empty string.
std::string ChineseFontFamily(const std::vector<std::string>& faces);
