/*
 * Feeds arbitrary bytes to the HID descriptor parser and the pad report decoder; their results are
 * dropped, only crashes matter.
 */
#include <cstddef>
#include <cstdint>
#include <span>

#include "Engine/Platform/hid_pads.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    eng::HidCaps caps;
    eng::parse_hid_descriptor(std::span<const uint8_t>(data, size), caps);
    eng::PadState state;
    eng::decode_sony_report(std::span<const uint8_t>(data, size), size > 0 && (data[0] & 1), state);
    return 0;
}
