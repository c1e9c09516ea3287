// Sony pads through Linux hidraw nodes: each node yields one input report per read, output
// reports are plain writes, feature reports an ioctl.
#include <dirent.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Engine/Core/log.h"
#include "Engine/Platform/hid_pads.h"

namespace eng {

// Finds Sony pads among the hidraw nodes, opens them, and moves reports in and out with poll.
// open_pad filters a node by its ids and report descriptor, then hands the open descriptor to
// adopt. Each pad's reader runs read_loop and passes reports to take_report until ended is set, by
// the loop itself when the device fails or by close_pad. The eventfd from open_wake only cuts the
// reader's poll short; the ended flag is what stops it.
std::vector<std::string> HidPads::list_hid_devices() {
    std::vector<std::string> paths;
    DIR* dir = opendir("/dev");
    if (!dir) return paths;
    while (dirent* e = readdir(dir)) {
        const char* name = e->d_name;
        // A bare "hidraw" is refused here, since the digit loop would run zero times and accept
        // it.
        if (std::strncmp(name, "hidraw", 6) != 0 || name[6] == 0) continue;
        bool digits = true;
        for (const char* c = name + 6; *c; ++c) digits = digits && *c >= '0' && *c <= '9';
        if (digits) paths.push_back(std::string("/dev/") + name);
    }
    closedir(dir);
    // readdir gives no fixed order. The sort is by text, so hidraw10 comes before hidraw2.
    std::sort(paths.begin(), paths.end());
    return paths;
}

void HidPads::open_pad(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // A node open only for reading still gives input, but output reports cannot be written to it.
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    hidraw_devinfo info{};
    if (ioctl(fd, HIDIOCGRAWINFO, &info) < 0) {
        ::close(fd);
        return;
    }
    uint16_t vendor = static_cast<uint16_t>(info.vendor), product = static_cast<uint16_t>(info.product);
    int32_t family = sony_family(vendor, product);
    if (family == kPadFamilyNone) {
        ::close(fd);
        return;
    }
    int desc_size = 0;
    hidraw_report_descriptor desc{};
    HidCaps caps;
    if (ioctl(fd, HIDIOCGRDESCSIZE, &desc_size) < 0 || desc_size <= 0 ||
        desc_size > HID_MAX_DESCRIPTOR_SIZE) {
        ::close(fd);
        return;
    }
    // HIDIOCGRDESC reads this field to know how many bytes to copy, so it is set before the call.
    desc.size = static_cast<uint32_t>(desc_size);
    if (ioctl(fd, HIDIOCGRDESC, &desc) < 0 ||
        !parse_hid_descriptor(std::span<const uint8_t>(desc.value, desc.size), caps) ||
        caps.usage_page != 1 || (caps.usage != 4 && caps.usage != 5) ||
        caps.input_report_length == 0) {
        ::close(fd);
        return;
    }
    // A USB report is 63 data bytes plus the id, 64 in all; a length such as 78 counts as
    // Bluetooth.
    bool bluetooth = caps.input_report_length != 64;
    if (bluetooth && caps.feature_report_length != 0) {
        // Asking for the calibration report switches the pad to its full reports.
        std::vector<uint8_t> feature(caps.feature_report_length, 0);
        // The first byte tells the ioctl which feature report to fetch.
        feature[0] = family == kPadFamilyDualSense ? 0x05 : 0x02;
        if (ioctl(fd, HIDIOCGFEATURE(feature.size()), feature.data()) < 0) {
            log::print(log::warn, "Pad: the calibration report could not be read");
        }
    }
    const char* name = product == 0x0DF2 ? "DualSense Edge" : pad_family_name(family);
    // adopt owns fd from here and closes it itself on failure, so it must not be closed again.
    adopt(fd, path, family, caps.input_report_length, caps.output_report_length, name);
}

bool HidPads::open_wake(HidPad& pad) {
    pad.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (pad.wake >= 0) return true;
    ::close(int(pad.handle));
    return false;
}

void HidPads::read_loop(HidPad* pad) {
    std::vector<uint8_t> buffer(std::max<size_t>(pad->input_report_length, 64));
    size_t want = std::min(pad->input_report_length, buffer.size());
    while (!pad->ended.load()) {
        pollfd fds[2] = {{int(pad->handle), POLLIN, 0}, {int(pad->wake), POLLIN, 0}};
        int r = poll(fds, 2, 250);
        if (pad->ended.load()) break;
        if (r < 0) {
            if (errno == EINTR) continue;
            pad->ended = true;
            break;
        }
        if (r == 0) continue;
        // Input is tested before the error bits, so reports still queued at a hang-up are read
        // first.
        if (!(fds[0].revents & POLLIN)) {
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                pad->ended = true;
                break;
            }
            continue;
        }
        ssize_t n = ::read(int(pad->handle), buffer.data(), want);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) {  // device gone (or the other end of a fake closed)
            pad->ended = true;
            break;
        }
        take_report(*pad, std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)));
    }
}

void HidPads::close_pad(HidPad& pad) {
    // The flag goes up before the wake, so the woken reader sees it. The join comes before the
    // closes, or the reader could poll a descriptor number already reused for another file.
    pad.ended = true;
    if (pad.wake >= 0) {
        uint64_t one = 1;
        ssize_t ignored = ::write(int(pad.wake), &one, sizeof(one));
        (void)ignored;
    }
    if (pad.reader.joinable()) pad.reader.join();
    if (pad.handle >= 0) ::close(int(pad.handle));
    pad.handle = -1;
    if (pad.wake >= 0) ::close(int(pad.wake));
    pad.wake = -1;
}

void HidPads::send_output(HidPad& pad, float strong, float weak) {
    if (pad.handle < 0) return;
    std::vector<uint8_t> report = build_sony_output(pad.family, pad.bluetooth,
                                                    pad.output_report_length, strong, weak,
                                                    pad.output_sequence);
    if (report.empty()) return;
    // Waits at most 50 ms for the device to take it; failures are not reported.
    pollfd p{int(pad.handle), POLLOUT, 0};
    if (poll(&p, 1, 50) <= 0 || !(p.revents & POLLOUT)) return;
    ssize_t ignored = ::write(int(pad.handle), report.data(), report.size());
    (void)ignored;
}

}  // namespace eng
