// Sony pads through the system's HID class: SetupAPI lists the HID interfaces, the HID library
// gives each one's ids and report lengths, and reports come by overlapped ReadFile, so closing a
// pad wakes its reader at once.
#include <windows.h>
#include <setupapi.h>
// The HID library's header declares no C linkage of its own.
extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}

#include <algorithm>

#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Engine/Platform/hid_pads.h"

namespace eng {

namespace {

// Lists HID interfaces, opens the Sony pads among them and moves their reports with overlapped
// transfers. Both directions end in finish_transfer, which waits for completion, a wake event or a
// time limit: read_loop waits without limit but with the pad's wake event, send_output for 50 ms
// without one. open_pad checks ids and capabilities before handing the handle to adopt. close_pad
// sets ended, signals the wake event and joins the reader before it closes the handles that the
// reader uses.
HANDLE as_handle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// wchar_t is 16 bits on Windows, so the UTF-16 units copy over one for one, surrogate pairs
// included.
std::wstring wide(const std::string& s) {
    const std::u16string u = to_utf16(s);
    return std::wstring(u.begin(), u.end());
}

// Waits for an overlapped transfer begun on handle, at most ms (or until wake is set); cancels
// it when it did not finish. The bytes moved, or -1 when it failed or was cancelled.
long finish_transfer(HANDLE handle, OVERLAPPED& o, BOOL started, HANDLE wake, DWORD ms) {
    DWORD moved = 0;
    // An overlapped call that returns FALSE with ERROR_IO_PENDING is under way; another error
    // means there is nothing to wait for.
    if (!started && GetLastError() != ERROR_IO_PENDING) return -1;
    HANDLE waits[2] = {o.hEvent, wake};
    // When both are set the lowest index is reported, so a finished transfer wins over the wake
    // event.
    const DWORD r = WaitForMultipleObjects(wake ? 2 : 1, waits, FALSE, ms);
    if (r != WAIT_OBJECT_0) {
        // CancelIo covers only transfers begun by the calling thread, so a write that times out
        // leaves the reader's pending read alone. The blocking GetOverlappedResult is needed
        // because the system may still use the OVERLAPPED and the buffer until the cancelled
        // transfer has ended, and the callers release or reuse both soon after.
        CancelIo(handle);
        GetOverlappedResult(handle, &o, &moved, TRUE);
        return -1;
    }
    return GetOverlappedResult(handle, &o, &moved, FALSE) ? long(moved) : -1;
}

}  // namespace

std::vector<std::string> HidPads::list_hid_devices() {
    std::vector<std::string> paths;
    GUID hid_class;
    HidD_GetHidGuid(&hid_class);
    HDEVINFO set = SetupDiGetClassDevsW(&hid_class, nullptr, nullptr,
                                        DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return paths;
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &hid_class, i, &data); ++i) {
        DWORD need = 0;
        // With no buffer this call fails by design and only reports the size needed.
        SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &need, nullptr);
        if (need < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) || need > 65536) continue;
        std::vector<uint8_t> bytes(need);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(bytes.data());
        // The size of the fixed structure, not of the whole buffer; the call fails with another
        // value.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!SetupDiGetDeviceInterfaceDetailW(set, &data, detail, need, nullptr, nullptr)) continue;
        const std::wstring w(detail->DevicePath);
        paths.push_back(to_utf8(std::u16string(w.begin(), w.end())));
    }
    SetupDiDestroyDeviceInfoList(set);
    std::sort(paths.begin(), paths.end());
    return paths;
}

void HidPads::open_pad(const std::string& path) {
    const std::wstring name = wide(path);
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    }
    if (h == INVALID_HANDLE_VALUE) return;
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    const int32_t family =
        HidD_GetAttributes(h, &attributes) ? sony_family(attributes.VendorID, attributes.ProductID) : 0;
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    HIDP_CAPS caps{};
    // The tests stop at the first failure, so HidP_GetCaps is not given data that was not
    // obtained; the data is released below even when it fails.
    const bool described = family != kPadFamilyNone && HidD_GetPreparsedData(h, &preparsed) &&
                           HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
    if (preparsed) HidD_FreePreparsedData(preparsed);
    if (!described || caps.UsagePage != 1 || (caps.Usage != 4 && caps.Usage != 5) ||
        caps.InputReportByteLength == 0) {
        CloseHandle(h);
        return;
    }
    const bool bluetooth = caps.InputReportByteLength != 64;
    if (bluetooth && caps.FeatureReportByteLength != 0) {
        // Asking for the calibration report switches the pad to its full reports.
        std::vector<uint8_t> feature(caps.FeatureReportByteLength, 0);
        feature[0] = family == kPadFamilyDualSense ? 0x05 : 0x02;
        if (!HidD_GetFeature(h, feature.data(), ULONG(feature.size()))) {
            log::print(log::warn, "Pad: the calibration report could not be read");
        }
    }
    const char* log_name = attributes.ProductID == 0x0DF2 ? "DualSense Edge" : pad_family_name(family);
    // The handle belongs to adopt from here, on failure too.
    adopt(reinterpret_cast<intptr_t>(h), path, family, caps.InputReportByteLength,
          caps.OutputReportByteLength, log_name);
}

bool HidPads::open_wake(HidPad& pad) {
    // Manual reset: once set it stays set, so a reader that is busy decoding when close_pad
    // signals still finds it at its next wait.
    HANDLE wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!wake) {
        CloseHandle(as_handle(pad.handle));
        return false;
    }
    pad.wake = reinterpret_cast<intptr_t>(wake);
    return true;
}

void HidPads::read_loop(HidPad* pad) {
    std::vector<uint8_t> buffer(std::max<size_t>(pad->input_report_length, 64));
    const DWORD want = DWORD(std::min(pad->input_report_length, buffer.size()));
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!done) {
        pad->ended = true;
        return;
    }
    HANDLE device = as_handle(pad->handle);
    while (!pad->ended.load()) {
        OVERLAPPED o{};
        o.hEvent = done;
        ResetEvent(done);
        const BOOL started = ReadFile(device, buffer.data(), want, nullptr, &o);
        const long n = finish_transfer(device, o, started, as_handle(pad->wake), INFINITE);
        // Checked before n, because a wake gives -1 as well and is not a lost device.
        if (pad->ended.load()) break;
        if (n <= 0) {  // the device is gone
            pad->ended = true;
            break;
        }
        take_report(*pad, std::span<const uint8_t>(buffer.data(), size_t(n)));
    }
    CloseHandle(done);
}

void HidPads::close_pad(HidPad& pad) {
    pad.ended = true;
    if (pad.wake >= 0) SetEvent(as_handle(pad.wake));
    if (pad.reader.joinable()) pad.reader.join();
    if (pad.handle >= 0) CloseHandle(as_handle(pad.handle));
    // The -1 values make a second call do nothing and stop send_output at its first test.
    pad.handle = -1;
    if (pad.wake >= 0) CloseHandle(as_handle(pad.wake));
    pad.wake = -1;
}

void HidPads::send_output(HidPad& pad, float strong, float weak) {
    if (pad.handle < 0) return;
    std::vector<uint8_t> report = build_sony_output(pad.family, pad.bluetooth,
                                                    pad.output_report_length, strong, weak,
                                                    pad.output_sequence);
    if (report.empty()) return;
    // A separate event for this write, as the reader may be waiting on its own at the same time.
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!done) return;
    // Waits at most 50 ms for the device to take it; failures are not reported.
    OVERLAPPED o{};
    o.hEvent = done;
    HANDLE device = as_handle(pad.handle);
    const BOOL started = WriteFile(device, report.data(), DWORD(report.size()), nullptr, &o);
    finish_transfer(device, o, started, nullptr, 50);
    CloseHandle(done);
}

}  // namespace eng
