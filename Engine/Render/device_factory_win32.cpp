// Windows draws with Direct3D; OpenGL ES (through ANGLE) is not built here, so that kind is a
// device that refuses to start.
#include "Engine/Render/device_missing.h"

namespace eng {

std::span<const DeviceKind> renderer_order() {
    static const DeviceKind order[] = {DeviceKind::d3d12, DeviceKind::d3d11};
    return order;
}

std::unique_ptr<Device> make_device_gles() {
    return std::make_unique<DeviceMissing>(DeviceKind::gles);
}

}  // namespace eng
