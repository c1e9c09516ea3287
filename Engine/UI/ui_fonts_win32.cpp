// The Windows fonts: the Fonts folder inside the Windows folder, as the system's ANSI call
// reports it, and the game's faces by file name.
#include <windows.h>

#include "Engine/UI/ui_fonts.h"

namespace eng {

std::filesystem::path system_font_folder() {
    char folder[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryA(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    return std::filesystem::path(std::string(folder, n)) / "Fonts";
}

const UiFontFile* ui_font_files() {
    static const UiFontFile files[8] = {
        {"segoeui.ttf", nullptr, 16, false},
        {"seguisb.ttf", "segoeuib.ttf", 16, false},
        {"bahnschrift.ttf", nullptr, 16, false},
        {"consola.ttf", nullptr, 14, false},
        {"seguibl.ttf", "segoeuib.ttf", 16, false},
        {"tahoma.ttf", nullptr, 16, false},
        {"tahomabd.ttf", nullptr, 16, false},
        {"malgunbd.ttf", nullptr, 16, true},
    };
    return files;
}

}  // namespace eng
