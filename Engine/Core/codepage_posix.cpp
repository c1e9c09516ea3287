#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "Engine/Core/codepage.h"

namespace eng {

bool cp949_to_utf16(std::string_view bytes, std::u16string& out) {
    out.clear();
    iconv_t cd = iconv_open("UTF-16LE", "CP949");
    if (cd == iconv_t(-1)) return false;
    // Every CP949 byte gives at most one UTF-16 unit.
    std::string input(bytes);
    std::u16string buffer(bytes.size() + 1, u'\0');
    char* in = input.data();
    size_t in_left = input.size();
    char* o = reinterpret_cast<char*>(buffer.data());
    size_t out_left = buffer.size() * sizeof(char16_t);
    size_t done = iconv(cd, &in, &in_left, &o, &out_left);
    bool ok = done != size_t(-1) && in_left == 0;
    if (ok) {
        // Flush any shift state; CP949 has none, but the call is cheap.
        ok = iconv(cd, nullptr, nullptr, &o, &out_left) != size_t(-1);
    }
    iconv_close(cd);
    if (!ok) return false;
    size_t units = buffer.size() - out_left / sizeof(char16_t);
    buffer.resize(units);
    out = std::move(buffer);
    return true;
}

}  // namespace eng
