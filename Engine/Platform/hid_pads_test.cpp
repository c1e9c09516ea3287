// The pad set against fake devices: one end of a datagram socket pair stands for a hidraw node
// (one report per read, writes arrive whole), the test writes reports into the other.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Engine/Platform/hid_pads.h"

namespace eng {
namespace {

struct FakeDevice {
    int pad_end = -1;
    int test_end = -1;
    FakeDevice() {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) == 0) {
            pad_end = fds[0];
            test_end = fds[1];
        }
    }
    ~FakeDevice() {
        if (test_end >= 0) close(test_end);
    }
    void send(const std::vector<uint8_t>& report) const {
        ASSERT_EQ(write(test_end, report.data(), report.size()), static_cast<ssize_t>(report.size()));
    }
    // The next output report the pad wrote, or empty after a short wait.
    std::vector<uint8_t> receive() const {
        pollfd p{test_end, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) return {};
        std::vector<uint8_t> buffer(1024);
        ssize_t n = read(test_end, buffer.data(), buffer.size());
        buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return buffer;
    }
    bool nothing_pending() const {
        pollfd p{test_end, POLLIN, 0};
        return poll(&p, 1, 50) == 0;
    }
};

std::vector<uint8_t> ds_usb_report(uint8_t lx, uint8_t buttons_a) {
    std::vector<uint8_t> r(64, 0);
    r[0] = 0x01;
    r[1] = lx;
    r[2] = r[3] = r[4] = 128;
    r[8] = buttons_a;
    return r;
}

std::vector<uint8_t> ds4_usb_report(uint8_t lx, uint8_t buttons_a) {
    std::vector<uint8_t> r(64, 0);
    r[0] = 0x01;
    r[1] = lx;
    r[2] = r[3] = r[4] = 128;
    r[5] = buttons_a;
    return r;
}

// Real-time bounds here are hang guards only, far beyond what a loaded machine needs.
constexpr auto kHangGuard = std::chrono::seconds(30);

// Waits until the freshest pad satisfies the check; false when the hang guard ran out.
template <class F>
bool eventually(HidPads& pads, F check) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < kHangGuard) {
        auto f = pads.freshest();
        if (f && check(*f)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(HidPads, ReaderDecodesReportsAndSendsTheLightBarFirst) {
    HidPads pads(false);
    FakeDevice dev;
    ASSERT_GE(dev.pad_end, 0);
    ASSERT_TRUE(pads.adopt(dev.pad_end, "fake0", kPadFamilyDualSense, 64, 48));
    auto first = dev.receive();
    ASSERT_EQ(first.size(), 48u);
    EXPECT_EQ(first[0], 0x02);
    EXPECT_EQ(first[45], kLightBarRed);
    EXPECT_EQ(first[3], 0);

    dev.send(ds_usb_report(255, 0x28));  // stick right, Cross
    EXPECT_TRUE(eventually(pads, [](const std::pair<int32_t, PadState>& f) {
        return f.first == kPadFamilyDualSense && f.second.buttons == 0x1000 && f.second.lx == 1.0f;
    }));
    dev.send({0x31, 1, 2, 3});  // ignored: too short
    dev.send(ds_usb_report(128, 0x08));
    EXPECT_TRUE(eventually(pads, [](const auto& f) { return f.second.buttons == 0 && f.second.lx == 0; }));

    pads.rumble_all(1.0f, 0.0f);
    auto rumble = dev.receive();
    ASSERT_EQ(rumble.size(), 48u);
    EXPECT_EQ(rumble[3], 0);    // weak
    EXPECT_EQ(rumble[4], 255);  // strong
}

TEST(HidPads, TheLastTouchedPadIsFreshestAndNoiseDoesNotCount) {
    HidPads pads(false);
    FakeDevice a, b;
    ASSERT_TRUE(pads.adopt(a.pad_end, "a", kPadFamilyDualShock4, 64, 32));
    ASSERT_TRUE(pads.adopt(b.pad_end, "b", kPadFamilyDualSense, 64, 48));
    a.receive();
    b.receive();

    b.send(ds_usb_report(128, 0x28));
    ASSERT_TRUE(eventually(pads, [](const auto& f) { return f.first == kPadFamilyDualSense; }));
    // Changes are stamped in whole milliseconds: a later stamp needs a later millisecond.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    a.send(ds4_usb_report(255, 0x08));  // a stick moves on the DualShock 4
    ASSERT_TRUE(eventually(pads, [](const auto& f) { return f.first == kPadFamilyDualShock4; }));

    // Sensor noise on the DualSense: about 0.044 on one axis, not a noticeable change.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    b.send(ds_usb_report(155, 0x28));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto f = pads.freshest();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->first, kPadFamilyDualShock4);
}

TEST(HidPads, AGoneDeviceEndsItsReaderAndTheScanLetsItGo) {
    HidPads pads(false);
    auto dev = std::make_unique<FakeDevice>();
    ASSERT_TRUE(pads.adopt(dev->pad_end, "gone", kPadFamilyDualShock4, 64, 32));
    EXPECT_EQ(pads.count(), 1u);
    dev.reset();  // unplugged
    const auto start = std::chrono::steady_clock::now();
    while (pads.freshest() && std::chrono::steady_clock::now() - start < kHangGuard) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(pads.freshest());  // an ended reader is not asked
    pads.scan();
    EXPECT_EQ(pads.count(), 0u);
}

TEST(HidPads, BluetoothPadsGetFullReportsWithCrc) {
    HidPads pads(false);
    FakeDevice dev;
    ASSERT_TRUE(pads.adopt(dev.pad_end, "bt", kPadFamilyDualSense, 78, 78));
    auto first = dev.receive();
    ASSERT_EQ(first.size(), 78u);
    EXPECT_EQ(first[0], 0x31);
    EXPECT_EQ(first[1], 0x00);
    uint32_t crc = first[74] | (first[75] << 8) | (first[76] << 16) | (uint32_t(first[77]) << 24);
    EXPECT_EQ(crc, sony_bluetooth_crc(first));
    pads.rumble_all(0.5f, 0.5f);
    auto second = dev.receive();
    ASSERT_EQ(second.size(), 78u);
    EXPECT_EQ(second[1], 0x10);

    std::vector<uint8_t> report(78, 0);
    report[0] = 0x31;
    report[2] = report[3] = report[4] = report[5] = 128;
    report[2 + 7] = 0x08;  // buttons A: d-pad released
    report[2 + 8] = 0x20;  // buttons B: Options
    dev.send(report);
    EXPECT_TRUE(eventually(pads, [](const auto& f) { return f.second.buttons == 0x10; }));
}

// A blocked reader would make stop() hang past the test's own time-out.
TEST(HidPads, StoppingClosesEveryPad) {
    {
        HidPads pads(true);  // with the scanner (finds nothing here, or real pads)
        FakeDevice dev;
        ASSERT_TRUE(pads.adopt(dev.pad_end, "x", kPadFamilyDualShock4, 64, 0));
        EXPECT_TRUE(dev.nothing_pending());  // USB without an output report: nothing is sent
        pads.stop();
        EXPECT_EQ(pads.count(), 0u);
    }
}

}  // namespace
}  // namespace eng
