/*
 * Switches on the Direct3D 12 runtime's recording of command progress and page faults, and later
 * turns what a lost device recorded into error lines. The first step goes through the debug
 * interface and keeps no state. The second queries the device itself, flattens the runtime's
 * linked list of breadcrumb nodes into a vector and leaves the choice and wording of lines to
 * d3d::removal_report. The records declared here are filled by the runtime, so their field order
 * and types must match its binary layout.
 */
#include "Engine/Render/d3d12_dred_win32.h"

#include <vector>

#include "Engine/Core/log.h"
#include "Engine/Render/d3d_rules.h"

namespace eng::d3d12 {
namespace {

enum DredEnablement : int32_t { dred_system_controlled = 0, dred_forced_off = 1, dred_forced_on = 2 };

struct BreadcrumbNode {
    const char* list_name_a;
    const wchar_t* list_name_w;
    const char* queue_name_a;
    const wchar_t* queue_name_w;
    ID3D12GraphicsCommandList* list;
    ID3D12CommandQueue* queue;
    UINT32 count;
    const UINT32* last_value;
    const int32_t* history;  // D3D12_AUTO_BREADCRUMB_OP
    const BreadcrumbNode* next;
};

struct BreadcrumbsOutput {
    const BreadcrumbNode* head;
};

struct AllocationNode {
    const char* name_a;
    const wchar_t* name_w;
    int32_t type;
    const AllocationNode* next;
};

struct PageFaultOutput {
    D3D12_GPU_VIRTUAL_ADDRESS address;
    const AllocationNode* existing;
    const AllocationNode* recently_freed;
};

// Calls go through the vtable by position, after IUnknown's three methods, so the order of these
// declarations matters and their names do not.
struct DredSettings : IUnknown {
    virtual void STDMETHODCALLTYPE SetAutoBreadcrumbsEnablement(DredEnablement) = 0;
    virtual void STDMETHODCALLTYPE SetPageFaultEnablement(DredEnablement) = 0;
    virtual void STDMETHODCALLTYPE SetWatsonDumpEnablement(DredEnablement) = 0;
};

struct DredData : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetAutoBreadcrumbsOutput(BreadcrumbsOutput*) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPageFaultAllocationOutput(PageFaultOutput*) = 0;
};

// ID3D12DeviceRemovedExtendedDataSettings and ID3D12DeviceRemovedExtendedData.
constexpr GUID kSettingsId = {0x82bc481c, 0x6b9b, 0x4030, {0xae, 0xdb, 0x7e, 0xe3, 0xd1, 0xdf, 0x1e, 0x63}};
constexpr GUID kDataId = {0x98931d33, 0x5ae8, 0x4791, {0xaa, 0x3c, 0x1a, 0x73, 0xa2, 0x93, 0x4e, 0x71}};

}  // namespace

void enable_removal_reports() {
    DredSettings* settings = nullptr;
    if (FAILED(D3D12GetDebugInterface(kSettingsId, reinterpret_cast<void**>(&settings))) || !settings) return;
    settings->SetAutoBreadcrumbsEnablement(dred_forced_on);
    settings->SetPageFaultEnablement(dred_forced_on);
    settings->Release();
}

void log_removal_report(ID3D12Device* device) {
    DredData* data = nullptr;
    if (!device || FAILED(device->QueryInterface(kDataId, reinterpret_cast<void**>(&data))) || !data) return;
    std::vector<d3d::Breadcrumbs> lists;
    BreadcrumbsOutput crumbs{};
    if (SUCCEEDED(data->GetAutoBreadcrumbsOutput(&crumbs))) {
        for (const BreadcrumbNode* n = crumbs.head; n; n = n->next) lists.push_back({n->count, n->last_value, n->history});
    }
    PageFaultOutput fault{};
    // A failed query is treated like no fault: address 0 makes removal_report leave out that line,
    // while the breadcrumb lines are still logged.
    if (FAILED(data->GetPageFaultAllocationOutput(&fault))) fault.address = 0;
    data->Release();
    for (const std::string& line : d3d::removal_report(lists, fault.address)) log::print(log::error, "%s", line.c_str());
}

}  // namespace eng::d3d12
