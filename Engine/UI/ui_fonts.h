#pragma once
// Where the UI fonts come from on this system: the font folder and, per UI font, up to two files
// (paths inside that folder) and a pixel size.
#include <filesystem>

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

}  // namespace eng
