#include "Engine/UI/Widgets/utf8_cut.h"

namespace Tessel {

namespace {
bool continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

size_t Utf8CutLength(const char* text, size_t length, size_t max_bytes) {
    if (!text) return 0;
    if (length <= max_bytes) return length;
    // text[max_bytes] is the first byte left out; while it continues a character, that
    // character's lead byte is inside the prefix and goes too.
    size_t cut = max_bytes;
    for (int i = 0; i < 3 && cut > 0 && continues(text[cut]); ++i) --cut;
    return continues(text[cut]) ? max_bytes : cut;
}

}  // namespace Tessel
