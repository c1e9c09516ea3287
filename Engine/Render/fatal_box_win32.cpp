/*
 * Logs a fatal message first, then, unless the run is unattended, shows it in a modal Windows box,
 * converted to the UTF-16 that MessageBoxW takes.
 */
#include <windows.h>

#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Engine/Render/device.h"

namespace eng {

void fatal_box(const std::string& title, const std::string& text, void* owner) {
    log::print(log::error, "%s: %s", title.c_str(), text.c_str());
    if (unattended()) return;
    std::u16string t = to_utf16(title), m = to_utf16(text);
    MessageBoxW(static_cast<HWND>(owner), reinterpret_cast<const wchar_t*>(m.c_str()),
                reinterpret_cast<const wchar_t*>(t.c_str()), MB_OK | MB_ICONERROR);
}

}  // namespace eng
