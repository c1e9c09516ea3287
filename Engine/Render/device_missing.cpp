/*
 * Holds the device slots that do more than give a fixed answer: init logs and fails, resize
 * records a size, and create_program passes its reason back as text.
 */
#include "Engine/Render/device_missing.h"

#include "Engine/Core/error.h"
#include "Engine/Core/log.h"

namespace eng {

bool DeviceMissing::init(void*, int32_t, int32_t, const DeviceOptions& options) {
    vsync = options.vsync;
    log::print(log::error, "%s cannot run on this system", renderer_name(kind_));
    return false;
}

// A zero or negative side leaves the stored size as it was.
bool DeviceMissing::resize(int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return false;
    width = w;
    height = h;
    return true;
}

std::shared_ptr<Program> DeviceMissing::create_program(const ShaderBundle&, const char*,
                                                       const char*, std::span<const VertexAttrib>,
                                                       std::string* error) {
    assign_error(error, "no device");
    return nullptr;
}

}  // namespace eng
