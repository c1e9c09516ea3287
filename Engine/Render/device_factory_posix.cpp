// Direct3D exists only on Windows: its kinds are made as devices that refuse to start, so the
// renderer list reaches OpenGL ES.
#include "Engine/Render/device_missing.h"

namespace eng {

bool d3d12_available() { return false; }

std::span<const DeviceKind> renderer_order() {
    static const DeviceKind order[] = {DeviceKind::gles};
    return order;
}

std::unique_ptr<Device> make_device_d3d11() {
    return std::make_unique<DeviceMissing>(DeviceKind::d3d11);
}

std::unique_ptr<Device> make_device_d3d12() {
    return std::make_unique<DeviceMissing>(DeviceKind::d3d12);
}

}  // namespace eng
