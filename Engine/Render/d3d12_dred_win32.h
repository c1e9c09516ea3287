#pragma once
// Direct3D 12's device-removed extended data (breadcrumbs and page faults), which the mingw-w64
// headers of this system do not declare yet: the two interfaces and their records as the
// Direct3D 12 runtime defines them, and the device's two uses of them.
#include <d3d12.h>

namespace eng::d3d12 {

// Turns the breadcrumbs and page-fault reports on before the device is made; nothing when the
// runtime has no such settings.
void enable_removal_reports();
// The lost device's report: a line per command list the card left unfinished and the page fault.
void log_removal_report(ID3D12Device* device);

}  // namespace eng::d3d12
