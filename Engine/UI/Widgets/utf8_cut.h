#pragma once
// Cutting UTF-8 text to a byte budget without splitting a character: notices and palette text
// come from players and data files, and half a Hangul syllable draws as garbage.
#include <cstddef>

namespace Tessel {

// The longest prefix of text[0, length) of at most max_bytes bytes that ends on a character
// boundary. Malformed text (more than three continuation bytes in a row) is cut at max_bytes.
size_t Utf8CutLength(const char* text, size_t length, size_t max_bytes);

}  // namespace Tessel
