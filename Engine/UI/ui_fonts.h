#pragma once
// Where the UI fonts come from on this system: the font folder and, per UI font, up to two files
// (paths inside that folder) and a pixel size.
#include <filesystem>

struct ImFont;

namespace eng {

struct UiFontFile {
    const char* first;
    const char* second;  // tried when the first is missing; may be null
    float size;
    bool korean;         // needs the Hangul glyphs in the atlas
};

std::filesystem::path system_font_folder();
// Eight entries: regular, semibold, display, mono, heavy, dazudad, dazudad_bold, korean.
const UiFontFile* ui_font_files();

// The fonts no file gave, in table order, each from a font already resolved: regular from the
// UI library's built-in font (make_builtin, called only then), semibold, mono and dazudad from
// regular, display, heavy and dazudad_bold from semibold, korean from dazudad_bold. Every entry
// is set afterwards.
void apply_font_fallbacks(ImFont* fonts[8], ImFont* (*make_builtin)(float pixels), float builtin_pixels);

}  // namespace eng
