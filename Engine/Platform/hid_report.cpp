// Sony pad report layouts and the HID report descriptor walk: plain byte work, no system calls.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "Engine/Platform/hid_pads.h"

namespace eng {

namespace {

// Turns raw pad reports into a PadState, builds the reports for rumble and light bar, and works
// out report lengths from a descriptor, all in memory. decode_sony_report picks a layout from the
// report id, length and family, then lets the small helpers convert sticks and buttons.
// build_sony_output fills a fixed layout per family and connection, with put_crc as the last step
// for Bluetooth. Nothing is kept between calls; the Bluetooth sequence counter belongs to the
// caller.
float stick_axis(uint8_t byte, bool invert) {
    // Centring on 127.5 maps 0 to -1 and 255 to 1 exactly. No byte gives 0 itself; a resting 127
    // or 128 falls in the dead zone below.
    float v = (static_cast<float>(byte) - 127.5f) / 127.5f;
    float a = std::fabs(v);
    if (a < 0.18f) return 0.0f;
    // Rescales what lies beyond the dead zone to 0..1, so output starts from 0 at its edge. Byte
    // 155 gives v = 0.216 and returns about 0.044.
    float m = std::min(1.0f, (a - 0.18f) / 0.82f);
    bool negative = v < 0;
    if (invert) negative = !negative;
    return negative ? -m : m;
}

// Entries at odd indexes join their two neighbours, the last wrapping to the first: 0x9 is 0x1 |
// 0x8, and 0x5 is 0x4 | 0x1.
constexpr uint32_t kDpad[8] = {0x1, 0x9, 0x8, 0xA, 0x2, 0x6, 0x4, 0x5};

uint32_t buttons_a(uint8_t b) {
    uint32_t out = 0;
    // The low four bits are a direction number, not flags; 8 and above, such as the released value
    // 8, set nothing and would overrun the table.
    if ((b & 0x0F) < 8) out |= kDpad[b & 0x0F];
    if (b & 0x10) out |= 0x4000;  // Square
    if (b & 0x20) out |= 0x1000;  // Cross
    if (b & 0x40) out |= 0x2000;  // Circle
    if (b & 0x80) out |= 0x8000;  // Triangle
    return out;
}

// Bits 0x04 and 0x08 are left out; the trigger bits come from the analogue values in
// decode_sony_report.
uint32_t buttons_b(uint8_t b) {
    uint32_t out = 0;
    if (b & 0x01) out |= 0x100;  // L1
    if (b & 0x02) out |= 0x200;  // R1
    if (b & 0x10) out |= 0x20;   // Share / Create
    if (b & 0x20) out |= 0x10;   // Options
    if (b & 0x40) out |= 0x40;   // L3
    if (b & 0x80) out |= 0x80;   // R3
    return out;
}

// Gives the same bit as Share / Create, so the two cannot be told apart in the decoded buttons.
uint32_t buttons_c(uint8_t b) { return (b & 0x02) ? 0x20 : 0; }  // touch-pad click

uint8_t motor(float value) {
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f);
}

// Must come last, when the first 74 bytes are final. The checksum goes lowest byte first into
// bytes 74 to 77, so the report needs 78 bytes.
void put_crc(std::vector<uint8_t>& report) {
    uint32_t crc = sony_bluetooth_crc(report);
    for (int i = 0; i < 4; ++i) report[74 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

}  // namespace

bool decode_sony_report(std::span<const uint8_t> r, bool dualsense, PadState& out) {
    if (r.size() < 10) return false;
    bool ds_layout;
    size_t offset;
    switch (r[0]) {
        case 0x01:
            // A DualSense 0x01 report of 16 bytes or fewer is read in the DualShock 4 layout, so
            // the length decides here, not the family alone.
            ds_layout = dualsense && r.size() > 16;
            offset = 1;
            break;
        case 0x11:
            if (dualsense) return false;
            ds_layout = false;
            offset = 3;
            break;
        case 0x31:
            if (!dualsense) return false;
            ds_layout = true;
            offset = 2;
            break;
        default:
            return false;
    }
    // The highest index read is p[9] or p[8]; a 0x31 report therefore needs 12 bytes although 10
    // passed the first test.
    if (r.size() < offset + (ds_layout ? 10 : 9)) return false;
    const uint8_t* p = r.data() + offset;
    PadState s;
    s.lx = stick_axis(p[0], false);
    s.ly = stick_axis(p[1], true);
    s.rx = stick_axis(p[2], false);
    s.ry = stick_axis(p[3], true);
    uint8_t a, b, c, lt, rt;
    if (ds_layout) {
        lt = p[4];
        rt = p[5];
        a = p[7];
        b = p[8];
        c = p[9];
    } else {
        a = p[4];
        b = p[5];
        c = p[6];
        lt = p[7];
        rt = p[8];
    }
    s.buttons = buttons_a(a) | buttons_b(b) | buttons_c(c);
    s.lt = static_cast<float>(lt) / 255.0f;
    s.rt = static_cast<float>(rt) / 255.0f;
    // Byte 128 (0.502) sets the bit, 127 does not. Below, byte 30 (0.118) becomes 0 while 31
    // (0.122) is kept as it is, without rescaling.
    if (s.lt > 0.5f) s.buttons |= kPadLeftTrigger;
    if (s.rt > 0.5f) s.buttons |= kPadRightTrigger;
    if (s.lt < 0.12f) s.lt = 0;
    if (s.rt < 0.12f) s.rt = 0;
    out = s;
    return true;
}

uint32_t sony_bluetooth_crc(std::span<const uint8_t> report) {
    static const uint8_t seed = 0xA2;
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, &seed, 1);
    // The limit keeps the checksum's own bytes out, so it can be computed again over a finished
    // report.
    crc = crc32(crc, report.data(), static_cast<uInt>(std::min<size_t>(report.size(), 74)));
    return static_cast<uint32_t>(crc);
}

std::vector<uint8_t> build_sony_output(int32_t family, bool bluetooth, size_t output_report_length,
                                       float strong, float weak, uint8_t& sequence) {
    std::vector<uint8_t> r;
    uint8_t s = motor(strong), w = motor(weak);
    if (!bluetooth && output_report_length == 0) return r;
    if (family == kPadFamilyDualSense) {
        if (bluetooth) {
            r.assign(78, 0);
            r[0] = 0x31;
            // Only the low four bits are sent, in the upper half: 0x00, 0x10, up to 0xF0, then
            // 0x00 again.
            r[1] = static_cast<uint8_t>((sequence & 0x0F) << 4);
            ++sequence;
            r[2] = 0x03;
            r[3] = 0x04;
            r[4] = w;
            r[5] = s;
            r[40] = 0x02;
            r[43] = 0x02;
            r[46] = kLightBarRed;
            r[47] = kLightBarGreen;
            r[48] = kLightBarBlue;
            put_crc(r);
        } else {
            // At least 48 bytes, so the fixed indexes fit; a longer device length is filled with
            // zeros. The fields sit one byte lower than over Bluetooth, which has the sequence
            // byte extra.
            r.assign(std::max<size_t>(48, output_report_length), 0);
            r[0] = 0x02;
            r[1] = 0x03;
            r[2] = 0x04;
            r[3] = w;
            r[4] = s;
            r[39] = 0x02;
            r[42] = 0x02;
            r[45] = kLightBarRed;
            r[46] = kLightBarGreen;
            r[47] = kLightBarBlue;
        }
    } else {
        if (bluetooth) {
            r.assign(78, 0);
            r[0] = 0x11;
            r[1] = 0xC0;
            r[3] = 0x07;
            r[6] = w;
            r[7] = s;
            r[8] = kLightBarRed;
            r[9] = kLightBarGreen;
            r[10] = kLightBarBlue;
            put_crc(r);
        } else {
            r.assign(std::max<size_t>(32, output_report_length), 0);
            r[0] = 0x05;
            r[1] = 0x07;
            r[4] = w;
            r[5] = s;
            r[6] = kLightBarRed;
            r[7] = kLightBarGreen;
            r[8] = kLightBarBlue;
        }
    }
    return r;
}

int32_t sony_family(uint16_t vendor, uint16_t product) {
    if (vendor != 0x054C) return kPadFamilyNone;
    switch (product) {
        case 0x05C4:
        case 0x09CC:
        case 0x0BA0:
            return kPadFamilyDualShock4;
        case 0x0CE6:
        case 0x0DF2:
            return kPadFamilyDualSense;
        default:
            return kPadFamilyNone;
    }
}

bool parse_hid_descriptor(std::span<const uint8_t> d, HidCaps& out) {
    struct Globals {
        uint32_t usage_page = 0;
        uint32_t report_size = 0;
        uint32_t report_count = 0;
        uint32_t report_id = 0;
    };
    Globals g;
    std::vector<Globals> stack;
    uint32_t usage = 0;
    bool have_usage = false;
    bool usage_extended = false;
    int depth = 0;
    bool have_collection = false;
    // Bits per report id, per kind (0 input, 1 output, 2 feature).
    std::map<uint32_t, uint64_t> bits[3];
    HidCaps caps;
    size_t i = 0;
    while (i < d.size()) {
        uint8_t prefix = d[i];
        if (prefix == 0xFE) {  // long item: skip its data
            if (i + 3 > d.size()) return false;
            i += 3 + static_cast<size_t>(d[i + 1]);
            continue;
        }
        // Size code 3 means four bytes. Bytes 0x75 0x08 read as size 1, type 1, tag 7: a report
        // size of 8 bits.
        size_t size = prefix & 3;
        if (size == 3) size = 4;
        if (i + 1 + size > d.size()) return false;
        uint32_t value = 0;
        for (size_t k = 0; k < size; ++k) value |= static_cast<uint32_t>(d[i + 1 + k]) << (8 * k);
        uint8_t type = (prefix >> 2) & 3, tag = prefix >> 4;
        i += 1 + size;
        if (type == 1) {  // global
            switch (tag) {
                case 0: g.usage_page = value; break;
                case 7: g.report_size = value; break;
                case 8: g.report_id = value; break;
                case 9: g.report_count = value; break;
                case 10:
                    if (stack.size() >= 64) return false;
                    stack.push_back(g);
                    break;
                case 11:
                    if (stack.empty()) return false;
                    g = stack.back();
                    stack.pop_back();
                    break;
                default: break;
            }
        } else if (type == 2) {  // local
            // Only the first usage before a main item is kept; it is cleared after each main item,
            // while the globals stay.
            if (tag == 0 && !have_usage) {
                usage = value;
                usage_extended = size == 4;
                have_usage = true;
            }
        } else if (type == 0) {  // main
            switch (tag) {
                case 8:
                case 9:
                case 11: {
                    int kind = tag == 8 ? 0 : tag == 9 ? 1 : 2;
                    uint64_t add = static_cast<uint64_t>(g.report_size) * g.report_count;
                    uint64_t& total = bits[kind][g.report_id];
                    total = std::min<uint64_t>(total + add, uint64_t(1) << 40);
                    break;
                }
                case 10:
                    // Later top-level collections still add to the report lengths, but their usage
                    // is not recorded.
                    if (depth == 0 && !have_collection) {
                        have_collection = true;
                        // A four-byte usage carries its own page in the high half.
                        caps.usage_page = static_cast<uint16_t>(usage_extended ? usage >> 16
                                                                               : g.usage_page);
                        caps.usage = static_cast<uint16_t>(usage);
                    }
                    ++depth;
                    break;
                case 12:
                    if (depth > 0) --depth;
                    break;
                default: break;
            }
            have_usage = false;
            usage = 0;
        }
    }
    if (!have_collection) return false;
    size_t* lengths[3] = {&caps.input_report_length, &caps.output_report_length,
                          &caps.feature_report_length};
    for (int kind = 0; kind < 3; ++kind) {
        uint64_t longest = 0;
        // Rounds bits up to bytes: 63 fields of 8 bits are 504 bits, so 63, and the id byte makes
        // 64.
        for (const auto& [id, n] : bits[kind]) longest = std::max(longest, (n + 7) / 8);
        // Windows counts one byte for the report id, also when the device uses none.
        *lengths[kind] = longest == 0 ? 0 : static_cast<size_t>(longest) + 1;
    }
    out = caps;
    return true;
}

}  // namespace eng
