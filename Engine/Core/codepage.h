#pragma once
// Conversion from the Korean Windows code page (949) used by the Stonewatch client's texts.
#include <string>
#include <string_view>

namespace eng {

// Code page 949 bytes to UTF-16; false (out unspecified) when the bytes are not valid CP949.
bool cp949_to_utf16(std::string_view bytes, std::u16string& out);

}  // namespace eng
