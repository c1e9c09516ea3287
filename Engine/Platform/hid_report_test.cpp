/*
 * Feeds hand-built controller reports to the decoder and checks the rumble reports, checksums and
 * descriptor parsing byte by byte. ds4_report builds the input reports for decode_sony_report,
 * whose results are compared with tables of expected sticks, triggers and button bits. The output
 * tests pass build_sony_output a sequence counter that the caller owns, and stored_crc reads back
 * the checksum it wrote. The last tests parse small HID descriptors and look up pad families by
 * vendor and product. No device is needed, since reports are plain byte vectors.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "Engine/Platform/hid_pads.h"

namespace eng {
namespace {

// DualShock 4 layout: lx ly rx ry A B C lt rt from the offset.
std::vector<uint8_t> ds4_report(uint8_t id, size_t offset, size_t length,
                                std::initializer_list<uint8_t> fields) {
    std::vector<uint8_t> r(length, 0);
    r[0] = id;
    // Fields are written without a bounds check, so offset plus the number of fields must not
    // exceed length. The short-report cases therefore pass fewer fields, such as 8 from offset 1
    // in a 9-byte report.
    size_t i = offset;
    for (uint8_t f : fields) r[i++] = f;
    return r;
}

// The pad flag matters as much as the id. With id 0x01 the first button byte is the fifth field
// for a DualShock 4 and the eighth for a full DualSense report, while the 10-byte DualSense form
// has it fifth again.
TEST(SonyReports, LayoutsByReportIdAndPad) {
    struct Case {
        const char* what;
        std::vector<uint8_t> report;
        bool dualsense;
        bool handled;
        uint32_t buttons;
    };
    // Cross (0x20 in buttons A) with the d-pad released (8) in every layout.
    const Case cases[] = {
        {"DS4 USB", ds4_report(0x01, 1, 64, {128, 128, 128, 128, 0x28, 0, 0, 0, 0}), false, true, 0x1000},
        {"DS4 Bluetooth", ds4_report(0x11, 3, 78, {128, 128, 128, 128, 0x28, 0, 0, 0, 0}), false, true, 0x1000},
        {"DS4 short Bluetooth", ds4_report(0x01, 1, 10, {128, 128, 128, 128, 0x28, 0, 0, 0, 0}), false, true, 0x1000},
        {"DualSense USB", ds4_report(0x01, 1, 64, {128, 128, 128, 128, 0, 0, 0, 0x28, 0, 0}), true, true, 0x1000},
        {"DualSense short Bluetooth", ds4_report(0x01, 1, 10, {128, 128, 128, 128, 0x28, 0, 0, 0, 0}), true, true, 0x1000},
        {"DualSense Bluetooth", ds4_report(0x31, 2, 78, {128, 128, 128, 128, 0, 0, 0, 0x28, 0, 0}), true, true, 0x1000},
        {"0x11 from a DualSense", ds4_report(0x11, 3, 78, {128, 128, 128, 128, 0x28, 0, 0, 0, 0}), true, false, 0},
        {"0x31 from a DS4", ds4_report(0x31, 2, 78, {128, 128, 128, 128, 0, 0, 0, 0x28, 0, 0}), false, false, 0},
        {"too short", ds4_report(0x01, 1, 9, {128, 128, 128, 128, 0x28, 0, 0, 0}), false, false, 0},
        {"0x11 too short for its layout", ds4_report(0x11, 3, 11, {128, 128, 128, 128, 0x28, 0, 0, 0}), false, false, 0},
        {"0x31 too short for its layout", ds4_report(0x31, 2, 11, {128, 128, 128, 128, 0, 0, 0, 0x28, 0}), true, false, 0},
        {"unknown id", ds4_report(0x05, 1, 64, {128, 128, 128, 128, 0x28, 0, 0, 0, 0}), false, false, 0},
    };
    for (const Case& c : cases) {
        PadState s;
        // This marker matches no expected value, so it tests both outcomes: an accepted report
        // must replace the old buttons rather than add to them, and a refused one must leave them
        // as they were.
        s.buttons = 0xDEAD;
        EXPECT_EQ(decode_sony_report(c.report, c.dualsense, s), c.handled) << c.what;
        if (c.handled) {
            EXPECT_EQ(s.buttons, c.buttons) << c.what;
        } else {
            EXPECT_EQ(s.buttons, 0xDEADu) << c.what;  // untouched
        }
    }
}

TEST(SonyReports, SticksAndTriggers) {
    struct Case {
        uint8_t stick;
        float x, y;
    };
    // Both 127 and 128 count as centre, and the vertical axis is flipped, so byte 255 gives x 1
    // and y -1. Byte 200 expects 0.4739 rather than (200 - 128) / 127 = 0.567, so the response is
    // not a straight scale of the byte.
    const Case sticks[] = {{128, 0, 0}, {127, 0, 0}, {255, 1, -1}, {0, -1, 1}, {200, 0.4739f, -0.4739f}};
    for (const Case& c : sticks) {
        PadState s;
        ASSERT_TRUE(decode_sony_report(ds4_report(0x01, 1, 64, {c.stick, c.stick, c.stick, c.stick, 8, 0, 0, 0, 0}), false, s));
        EXPECT_NEAR(s.lx, c.x, 0.002) << int(c.stick);
        EXPECT_NEAR(s.ly, c.y, 0.002) << int(c.stick);
        EXPECT_NEAR(s.rx, c.x, 0.002) << int(c.stick);
        EXPECT_NEAR(s.ry, c.y, 0.002) << int(c.stick);
    }
    struct Trigger {
        uint8_t byte;
        float value;
        bool bit;
    };
    // The value is the byte over 255, such as 31 / 255 = 0.1216, except that 20 reads as 0 instead
    // of 0.078. The button bit needs a harder pull than the analogue value: 31 moves the trigger
    // without setting the bit, 128 sets it.
    const Trigger triggers[] = {{20, 0, false}, {31, 0.1216f, false}, {128, 0.502f, true}, {200, 0.784f, true}, {255, 1, true}};
    for (const Trigger& t : triggers) {
        PadState s;
        ASSERT_TRUE(decode_sony_report(ds4_report(0x31, 2, 78, {128, 128, 128, 128, t.byte, t.byte, 0, 8, 0, 0}), true, s));
        EXPECT_NEAR(s.lt, t.value, 0.001) << int(t.byte);
        EXPECT_NEAR(s.rt, t.value, 0.001) << int(t.byte);
        EXPECT_EQ((s.buttons & kPadLeftTrigger) != 0, t.bit) << int(t.byte);
        EXPECT_EQ((s.buttons & kPadRightTrigger) != 0, t.bit) << int(t.byte);
    }
}

TEST(SonyReports, ButtonBits) {
    struct Case {
        uint8_t a, b, c;
        uint32_t buttons;
    };
    // The low nibble of a is a direction, clockwise from up, and diagonals combine two bits: 1
    // gives 0x1 | 0x8 = 0x9. Both 8 and 15 mean no direction, so the button rows use 8 to isolate
    // one button. 0x10 in b and 0x02 in c share the result 0x20.
    const Case cases[] = {
        {0, 0, 0, 0x1},    {1, 0, 0, 0x9},    {2, 0, 0, 0x8},    {3, 0, 0, 0xA},
        {4, 0, 0, 0x2},    {5, 0, 0, 0x6},    {6, 0, 0, 0x4},    {7, 0, 0, 0x5},
        {8, 0, 0, 0},      {15, 0, 0, 0},     {0x18, 0, 0, 0x4000}, {0x48, 0, 0, 0x2000},
        {0x88, 0, 0, 0x8000}, {8, 0x01, 0, 0x100}, {8, 0x02, 0, 0x200}, {8, 0x10, 0, 0x20},
        {8, 0x20, 0, 0x10}, {8, 0x40, 0, 0x40}, {8, 0x80, 0, 0x80}, {8, 0x0C, 0, 0},
        {8, 0, 0x02, 0x20}, {8, 0, 0x01, 0},
    };
    for (const Case& c : cases) {
        PadState ds4, ds;
        ASSERT_TRUE(decode_sony_report(ds4_report(0x01, 1, 64, {128, 128, 128, 128, c.a, c.b, c.c, 0, 0}), false, ds4));
        // For the DualSense the same three bytes sit three fields later, behind the triggers and
        // one more byte, and must decode to the same bits.
        ASSERT_TRUE(decode_sony_report(ds4_report(0x01, 1, 64, {128, 128, 128, 128, 0, 0, 0, c.a, c.b, c.c}), true, ds));
        EXPECT_EQ(ds4.buttons, c.buttons) << int(c.a) << " " << int(c.b) << " " << int(c.c);
        EXPECT_EQ(ds.buttons, c.buttons) << int(c.a) << " " << int(c.b) << " " << int(c.c);
    }
}

uint32_t stored_crc(const std::vector<uint8_t>& r) {
    // The checksum is stored low byte first in the last four bytes of a 78-byte report. The top
    // byte is made unsigned before the shift, because a promoted int shifted by 24 could run into
    // the sign bit.
    return r[74] | (r[75] << 8) | (r[76] << 16) | (uint32_t(r[77]) << 24);
}

TEST(SonyOutput, ReportsForEachPadAndLink) {
    uint8_t seq = 0;
    // strong 1.0 -> 255, weak 0.5 -> 127
    auto ds4_usb = build_sony_output(kPadFamilyDualShock4, false, 32, 1.0f, 0.5f, seq);
    std::vector<uint8_t> want(32, 0);
    want[0] = 0x05; want[1] = 0x07; want[4] = 127; want[5] = 255;
    want[6] = 214; want[7] = 172; want[8] = 86;
    EXPECT_EQ(ds4_usb, want);
    // USB reports take the length passed in, and length 0 yields an empty report.
    EXPECT_EQ(build_sony_output(kPadFamilyDualShock4, false, 40, 0, 0, seq).size(), 40u);
    EXPECT_TRUE(build_sony_output(kPadFamilyDualShock4, false, 0, 1, 1, seq).empty());

    // The Bluetooth report ignores the length of 0 and carries the USB fields two bytes further
    // on, so the motors move from bytes 4 and 5 to 6 and 7. Strengths outside 0 to 1 are clamped:
    // 2.0 gives 255 and -1.0 gives 0.
    auto ds4_bt = build_sony_output(kPadFamilyDualShock4, true, 0, 2.0f, -1.0f, seq);
    ASSERT_EQ(ds4_bt.size(), 78u);
    EXPECT_EQ(ds4_bt[0], 0x11); EXPECT_EQ(ds4_bt[1], 0xC0); EXPECT_EQ(ds4_bt[3], 0x07);
    EXPECT_EQ(ds4_bt[6], 0); EXPECT_EQ(ds4_bt[7], 255);
    EXPECT_EQ(ds4_bt[8], 214); EXPECT_EQ(ds4_bt[9], 172); EXPECT_EQ(ds4_bt[10], 86);
    EXPECT_EQ(stored_crc(ds4_bt), sony_bluetooth_crc(ds4_bt));

    // The weak motor comes first here too: 0.75 * 255 = 191.25 is cut to 191 in byte 3, and 0.25 *
    // 255 = 63.75 to 63 in byte 4.
    auto ds_usb = build_sony_output(kPadFamilyDualSense, false, 48, 0.25f, 0.75f, seq);
    ASSERT_EQ(ds_usb.size(), 48u);
    std::vector<uint8_t> want_ds(48, 0);
    want_ds[0] = 0x02; want_ds[1] = 0x03; want_ds[2] = 0x04; want_ds[3] = 191; want_ds[4] = 63;
    want_ds[39] = 0x02; want_ds[42] = 0x02; want_ds[45] = 214; want_ds[46] = 172; want_ds[47] = 86;
    EXPECT_EQ(ds_usb, want_ds);
    EXPECT_EQ(seq, 0);  // only Bluetooth DualSense reports count

    // Compared with USB the fields move by one byte, which makes room for the sequence in byte 1.
    // It is still 0 for this first counted report.
    auto ds_bt = build_sony_output(kPadFamilyDualSense, true, 0, 0.25f, 0.75f, seq);
    ASSERT_EQ(ds_bt.size(), 78u);
    EXPECT_EQ(ds_bt[0], 0x31); EXPECT_EQ(ds_bt[1], 0x00); EXPECT_EQ(ds_bt[2], 0x03); EXPECT_EQ(ds_bt[3], 0x04);
    EXPECT_EQ(ds_bt[4], 191); EXPECT_EQ(ds_bt[5], 63); EXPECT_EQ(ds_bt[40], 2); EXPECT_EQ(ds_bt[43], 2);
    EXPECT_EQ(ds_bt[46], 214); EXPECT_EQ(ds_bt[47], 172); EXPECT_EQ(ds_bt[48], 86);
    EXPECT_EQ(stored_crc(ds_bt), sony_bluetooth_crc(ds_bt));
}

TEST(SonyOutput, DualSenseSequenceRunsInTheHighNibble) {
    uint8_t seq = 0;
    std::vector<uint8_t> seen;
    // Seventeen calls go once round the sixteen values a nibble can hold and one step beyond, so
    // the last report must start again at 0x00.
    for (int i = 0; i < 17; ++i) seen.push_back(build_sony_output(kPadFamilyDualSense, true, 0, 0, 0, seq)[1]);
    EXPECT_EQ(seen[0], 0x00);
    EXPECT_EQ(seen[1], 0x10);
    EXPECT_EQ(seen[2], 0x20);
    EXPECT_EQ(seen[3], 0x30);
    EXPECT_EQ(seen[15], 0xF0);
    EXPECT_EQ(seen[16], 0x00);
}

TEST(SonyOutput, CrcCoversTheHiddenPrefixAndTheFirst74Bytes) {
    std::vector<uint8_t> r(78, 0);
    for (size_t i = 0; i < 74; ++i) r[i] = static_cast<uint8_t>(i * 7 + 1);
    // zlib's CRC-32 over A2 followed by the bytes, worked out independently.
    std::vector<uint8_t> framed = {0xA2};
    framed.insert(framed.end(), r.begin(), r.begin() + 74);
    uint32_t expected = static_cast<uint32_t>(crc32(0, framed.data(), static_cast<uInt>(framed.size())));
    EXPECT_EQ(sony_bluetooth_crc(r), expected);
    EXPECT_NE(sony_bluetooth_crc(r), static_cast<uint32_t>(crc32(0, r.data(), 74)));
    uint32_t base = sony_bluetooth_crc(r);
    // These are the first, a middle and the last covered byte. A CRC changes whenever a single bit
    // flips, so the inequality cannot fail by chance.
    for (size_t i : {size_t(0), size_t(37), size_t(73)}) {
        auto changed = r;
        changed[i] ^= 1;
        EXPECT_NE(sony_bluetooth_crc(changed), base) << i;
    }
    auto tail = r;
    tail[74] ^= 0xFF;  // the CRC's own bytes are not covered
    EXPECT_EQ(sony_bluetooth_crc(tail), base);
}

TEST(HidDescriptor, GamePadUsageAndReportLengths) {
    // Usage page 1, usage 5 (game pad), application collection; input report 1 of 63 bytes,
    // output report 5 of 31 bytes, feature report 2 of 36 bytes.
    const std::vector<uint8_t> d = {
        0x05, 0x01, 0x09, 0x05, 0xA1, 0x01,  // page 1, usage 5, collection (application)
        0x85, 0x01, 0x75, 0x08, 0x95, 0x3F, 0x81, 0x02,  // id 1: 63 x 8 bits input
        0x85, 0x05, 0x95, 0x1F, 0x91, 0x02,              // id 5: 31 x 8 bits output
        0x06, 0x00, 0xFF,                                // vendor page
        0x85, 0x02, 0x95, 0x24, 0xB1, 0x02,              // id 2: 36 x 8 bits feature
        0xC0};
    HidCaps caps;
    // Expected lengths include the id byte, so 63 bytes of input give 64. The report size of 8
    // bits is set once and stays in force for the later ids, and the vendor page inside the
    // collection must not replace the pad's own usage page.
    ASSERT_TRUE(parse_hid_descriptor(d, caps));
    EXPECT_EQ(caps.usage_page, 1);
    EXPECT_EQ(caps.usage, 5);
    EXPECT_EQ(caps.input_report_length, 64u);
    EXPECT_EQ(caps.output_report_length, 32u);
    EXPECT_EQ(caps.feature_report_length, 37u);

    // A mouse (usage 2) and a truncated item.
    HidCaps mouse;
    ASSERT_TRUE(parse_hid_descriptor(std::vector<uint8_t>{0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0xC0}, mouse));
    EXPECT_EQ(mouse.usage, 2);
    EXPECT_EQ(mouse.input_report_length, 0u);
    HidCaps bad;
    // The final 0x09 announces one data byte that is not there.
    EXPECT_FALSE(parse_hid_descriptor(std::vector<uint8_t>{0x05, 0x01, 0x09}, bad));
    EXPECT_FALSE(parse_hid_descriptor(std::vector<uint8_t>{0xB4}, bad));  // pop without push
}

TEST(HidDescriptor, SonyProducts) {
    EXPECT_EQ(sony_family(0x054C, 0x05C4), kPadFamilyDualShock4);
    EXPECT_EQ(sony_family(0x054C, 0x09CC), kPadFamilyDualShock4);
    EXPECT_EQ(sony_family(0x054C, 0x0BA0), kPadFamilyDualShock4);
    EXPECT_EQ(sony_family(0x054C, 0x0CE6), kPadFamilyDualSense);
    EXPECT_EQ(sony_family(0x054C, 0x0DF2), kPadFamilyDualSense);
    EXPECT_EQ(sony_family(0x054C, 0x0268), kPadFamilyNone);
    // A known product id under another vendor must not match.
    EXPECT_EQ(sony_family(0x045E, 0x05C4), kPadFamilyNone);
}

}  // namespace
}  // namespace eng
