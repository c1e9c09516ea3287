#pragma once
// DualShock 4 and DualSense pads read straight from the system's HID devices (USB and Bluetooth),
// one reader thread per pad and a scanner thread that finds them.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Engine/Platform/pad_state.h"

namespace eng {

constexpr int32_t kPadFamilyNone = 0;
constexpr int32_t kPadFamilyXbox = 1;
constexpr int32_t kPadFamilyDualShock4 = 2;
constexpr int32_t kPadFamilyDualSense = 3;

// Light bar colour sent to every pad.
constexpr uint8_t kLightBarRed = 214, kLightBarGreen = 172, kLightBarBlue = 86;

// Decodes one input report (its first byte is the report id). False for a report that is not
// handled: out is then untouched.
bool decode_sony_report(std::span<const uint8_t> report, bool dualsense, PadState& out);

// The output report for rumble and the light bar; empty when nothing is sent (USB without an
// output report). The sequence counter of Bluetooth DualSense reports advances.
std::vector<uint8_t> build_sony_output(int32_t family, bool bluetooth, size_t output_report_length,
                                       float strong, float weak, uint8_t& sequence);

// CRC-32 (zlib's) of 0xA2 followed by the report's first 74 bytes.
uint32_t sony_bluetooth_crc(std::span<const uint8_t> report);

// What the system's HID capabilities give on Windows, worked out from a report descriptor: the
// first top-level collection's usage, and the longest report of each kind counting the id byte.
struct HidCaps {
    uint16_t usage_page = 0;
    uint16_t usage = 0;
    size_t input_report_length = 0;
    size_t output_report_length = 0;
    size_t feature_report_length = 0;
};
bool parse_hid_descriptor(std::span<const uint8_t> descriptor, HidCaps& out);

// 2 DualShock 4, 3 DualSense (the Edge included), 0 anything else.
int32_t sony_family(uint16_t vendor, uint16_t product);
// "DualSense" or "DualShock 4", for the log.
const char* pad_family_name(int32_t family);

struct HidPad {
    std::string path;
    intptr_t handle = -1;  // the open device (a descriptor, or a handle on Windows); -1 when closed
    int32_t family = 0;
    bool bluetooth = false;
    size_t input_report_length = 0;
    size_t output_report_length = 0;
    std::thread reader;
    std::atomic<bool> ended{false};
    std::mutex state_mutex;
    PadState state;
    uint64_t changed_at = 0;  // steady-clock milliseconds of the last noticeable change
    uint8_t output_sequence = 0;
    intptr_t wake = -1;  // wakes the reader when the pad is closed (an event on Windows)
};

class HidPads {
public:
    // With scan false no scanner runs; pads come only through adopt (tests, fake devices).
    explicit HidPads(bool scan = true);
    ~HidPads();
    HidPads(const HidPads&) = delete;
    HidPads& operator=(const HidPads&) = delete;

    void stop();
    // Family and state of the pad whose state changed last, among those still read.
    std::optional<std::pair<int32_t, PadState>> freshest();
    void rumble_all(float strong, float weak);
    size_t count();

    // Takes an open device (a file descriptor, on Windows a handle opened for overlapped reads,
    // that yields one input report per read) and starts its reader; sends the first output
    // report. Returns false (closing handle) when the reader cannot start.
    bool adopt(intptr_t handle, std::string path, int32_t family, size_t input_report_length,
               size_t output_report_length, const char* log_name = nullptr);
    // One pass of the scanner: drops ended pads, opens new ones.
    void scan();

private:
    static std::vector<std::string> list_hid_devices();
    void scanner_thread();
    void open_pad(const std::string& path);
    void close_pad(HidPad& pad);
    void send_output(HidPad& pad, float strong, float weak);
    static void read_loop(HidPad* pad);
    // The platform's half of adopting a pad: the event that wakes its reader; on failure the
    // pad's handle is closed.
    static bool open_wake(HidPad& pad);
    // Decodes one report read from the pad into its state, noting when it changed noticeably.
    static void take_report(HidPad& pad, std::span<const uint8_t> report);

    std::vector<std::unique_ptr<HidPad>> pads_;
    std::mutex list_mutex_;
    std::thread scanner_;
    std::atomic<bool> stop_{false};
    std::mutex wake_mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
};

}  // namespace eng
