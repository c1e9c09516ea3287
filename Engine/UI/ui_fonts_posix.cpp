// Debian's fonts stand in for the Windows ones: DejaVu (fonts-dejavu-core, plus the condensed
// faces of fonts-dejavu-extra where installed) and Nanum Gothic for Korean (fonts-nanum).
#include "Engine/UI/ui_fonts.h"

namespace eng {

std::filesystem::path system_font_folder() { return "/usr/share/fonts/truetype"; }

const UiFontFile* ui_font_files() {
    static const UiFontFile files[8] = {
        {"dejavu/DejaVuSans.ttf", nullptr, 16, false},
        {"dejavu/DejaVuSans-Bold.ttf", nullptr, 16, false},
        {"dejavu/DejaVuSansCondensed.ttf", nullptr, 16, false},
        {"dejavu/DejaVuSansMono.ttf", nullptr, 14, false},
        {"dejavu/DejaVuSans-Bold.ttf", nullptr, 16, false},
        {"dejavu/DejaVuSansCondensed.ttf", "dejavu/DejaVuSans.ttf", 16, false},
        {"dejavu/DejaVuSansCondensed-Bold.ttf", "dejavu/DejaVuSans-Bold.ttf", 16, false},
        {"nanum/NanumGothicBold.ttf", "nanum/NanumBarunGothicBold.ttf", 16, true},
    };
    return files;
}

}  // namespace eng
