/*
 * Converts CP949 text with the system's own table, writing straight into the UTF-16 buffer because
 * wchar_t is 16 bits on Windows.
 */
#include <windows.h>

#include "Engine/Core/codepage.h"

namespace eng {

bool cp949_to_utf16(std::string_view bytes, std::u16string& out) {
    out.clear();
    // MultiByteToWideChar rejects a zero length, which would turn empty text into a failure.
    if (bytes.empty()) return true;
    if (bytes.size() > 0x7FFFFFFF) return false;
    // Every CP949 byte gives at most one UTF-16 unit.
    std::u16string buffer(bytes.size(), u'\0');
    int n = MultiByteToWideChar(949, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()),
                                reinterpret_cast<wchar_t*>(buffer.data()), int(buffer.size()));
    if (n <= 0) return false;
    buffer.resize(size_t(n));
    out = std::move(buffer);
    return true;
}

}  // namespace eng
