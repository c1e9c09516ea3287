#pragma once
// The key text of a ware a content pack added ("x:<pack>:<name>"), which only the server that
// serves the pack sells and records itself; empty for built-in wares, which the web service sells.
#include <cstdint>
#include <string>

namespace lkv::pack {

// kind: 0 weapon (numbers below -1 as signed 16 bits), 1 force (128..254), 2 part (above 0xBFFF),
// looked up in the pack registry bound to the calling thread.
std::string custom_key(uint8_t kind, uint16_t number);

}  // namespace lkv::pack
