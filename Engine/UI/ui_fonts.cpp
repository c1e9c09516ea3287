/*
 * Fills the gaps in the font table in place, sharing pointers already there rather than making a
 * font for each empty slot.
 */
#include "Engine/UI/ui_fonts.h"

#include "Engine/UI/ui_layer.h"

namespace eng {

void apply_font_fallbacks(ImFont* fonts[8], ImFont* (*make_builtin)(float pixels), float builtin_pixels) {
    if (!fonts[kFontRegular]) fonts[kFontRegular] = make_builtin(builtin_pixels);
    if (!fonts[kFontSemibold]) fonts[kFontSemibold] = fonts[kFontRegular];
    if (!fonts[kFontDisplay]) fonts[kFontDisplay] = fonts[kFontSemibold];
    if (!fonts[kFontMono]) fonts[kFontMono] = fonts[kFontRegular];
    if (!fonts[kFontHeavy]) fonts[kFontHeavy] = fonts[kFontSemibold];
    if (!fonts[kFontDazudad]) fonts[kFontDazudad] = fonts[kFontRegular];
    if (!fonts[kFontDazudadBold]) fonts[kFontDazudadBold] = fonts[kFontSemibold];
    // Must follow the lines above: with only regular loaded, semibold became regular, dazudad_bold
    // took that pointer, and korean now gets it too.
    if (!fonts[kFontKorean]) fonts[kFontKorean] = fonts[kFontDazudadBold];
}

}  // namespace eng
