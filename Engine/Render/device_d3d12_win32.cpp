/*
 * Runs the engine's drawing on Direct3D 12: it picks an adapter, records one command list, and
 * keeps two frames in flight by alternating between two slots, each with its own allocator and
 * upload ring. Callers set targets, buffers, textures and states, which are only stored; a draw
 * then turns them into commands through bind_pipeline, which skips what the list already has.
 * Fence values from the shared Core tie the life of released objects to the work that may still
 * read them. init comes first, then begin_frame, draws and present in a loop. Once lost is set, or
 * while the list is closed, drawing calls do nothing.
 */
#include "Engine/Render/device_d3d12_win32.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Engine/Core/log.h"
#include "Engine/Render/blur_d3d12_win32.h"
#include "Engine/Render/blur_hook.h"
#include "Engine/Render/d3d12_dred_win32.h"
#include "Engine/Render/d3d_states_win32.h"

#ifdef LKV_HAVE_IMGUI
#include <imgui.h>
#include <imgui_impl_dx12.h>
#endif

namespace eng {
namespace {

// Longest wait for a fence, 10 seconds. wait_for treats a longer one as a lost device, while
// shutdown simply goes on with the release.
constexpr uint32_t kWaitMs = 10000;

DXGI_FORMAT format12(uint32_t v) { return DXGI_FORMAT(v); }

// Both node masks are 1, the first GPU node, since the engine drives a single one.
D3D12_HEAP_PROPERTIES heap_of(D3D12_HEAP_TYPE type) {
    D3D12_HEAP_PROPERTIES h{};
    h.Type = type;
    h.CreationNodeMask = h.VisibleNodeMask = 1;
    return h;
}

// D3D12 accepts a buffer only with height, depth and mip count 1, row-major layout and an unknown
// format; the format and flags come from the zeroed struct.
D3D12_RESOURCE_DESC buffer_desc(uint64_t width) {
    D3D12_RESOURCE_DESC d{};
    d.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    d.Width = width;
    d.Height = 1;
    d.DepthOrArraySize = 1;
    d.MipLevels = 1;
    d.SampleDesc.Count = 1;
    d.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    return d;
}

Texture12* as12(Texture* t) { return static_cast<Texture12*>(t); }

// Guards the rtvs lookup that follows in the callers: it is false for an empty reference, a
// texture whose resource is gone, and a layer outside 0 to size - 1. A depth texture has no
// entries in rtvs, so it fails here even for layer 0.
bool has_rtv(TargetRef r) {
    Texture12* t = as12(r.texture);
    return t && t->resource && r.layer >= 0 && size_t(r.layer) < t->rtvs.size();
}
bool has_dsv(TargetRef r) {
    Texture12* t = as12(r.texture);
    return t && t->resource && r.layer >= 0 && size_t(r.layer) < t->dsvs.size();
}

}  // namespace

// ---- Core ---------------------------------------------------------------------------------

D3D12_CPU_DESCRIPTOR_HANDLE Core::gpu_srv_cpu(uint32_t i) const {
    // A descriptor's address is the heap start plus its index times the increment, which the
    // device reports and which differs between cards. With an increment of 32, index 3 lies 96
    // bytes in. The CPU handle is for writing the descriptor; the GPU handle of the same index is
    // for binding it.
    D3D12_CPU_DESCRIPTOR_HANDLE h = gpu_srv->GetCPUDescriptorHandleForHeapStart();
    h.ptr += SIZE_T(i) * srv_increment;
    return h;
}
D3D12_GPU_DESCRIPTOR_HANDLE Core::gpu_srv_gpu(uint32_t i) const {
    D3D12_GPU_DESCRIPTOR_HANDLE h = gpu_srv->GetGPUDescriptorHandleForHeapStart();
    h.ptr += UINT64(i) * srv_increment;
    return h;
}
D3D12_CPU_DESCRIPTOR_HANDLE Core::sampler_cpu(uint32_t i) const {
    D3D12_CPU_DESCRIPTOR_HANDLE h = gpu_samplers->GetCPUDescriptorHandleForHeapStart();
    h.ptr += SIZE_T(i) * sampler_increment;
    return h;
}
D3D12_GPU_DESCRIPTOR_HANDLE Core::sampler_gpu(uint32_t i) const {
    D3D12_GPU_DESCRIPTOR_HANDLE h = gpu_samplers->GetGPUDescriptorHandleForHeapStart();
    h.ptr += UINT64(i) * sampler_increment;
    return h;
}

// ---- Resources ----------------------------------------------------------------------------

Texture12::~Texture12() {
    // Without a core nothing was ever made through a device, so there is nothing to give back. A
    // texture with borrowed_views, such as back_, leaves its view indices alone because Device12
    // owns them in buffer_rtvs_. The CPU-side indices can be reused at once: D3D12 reads such
    // descriptors when a command is recorded or copied, not when the card runs it.
    if (!core) return;
    if (!borrowed_views) {
        core->srv.indices.free(srv);
        for (uint32_t i : rtvs) core->rtv.indices.free(i);
        for (uint32_t i : dsvs) core->dsv.indices.free(i);
    }
    rtvs.clear();
    dsvs.clear();
    // The card may still read the resource and the UI descriptor, so both go to the fenced release
    // list together. The list gets its own reference, which lets the Reset below run right away. A
    // ui_slot of -1 means there was none.
    if (resource || ui_slot >= 0) core->releases.defer(Com12<IUnknown>(resource), ui_slot);
    resource.Reset();
    ui_slot = -1;
    core.reset();
}

// Gives the UI the GPU descriptor address as a texture id. The slot in the shader-visible heap is
// taken on the first call and kept until the texture is destroyed, so later calls return the same
// id. The result is 0 without a core, without a shader view, or when no UI slot is left.
uint64_t Texture12::ui_texture_id() const {
    if (!core || !core->gpu_srv) return 0;
    if (ui_slot < 0) {
        if (srv == d3d::no_index) return 0;
        uint32_t slot = core->alloc_ui_descriptor();
        if (slot == d3d::no_index) return 0;
        ui_slot = int32_t(slot);
        // The view was made in the CPU-only heap, which is the kind of heap a descriptor copy may
        // read from; the shader-visible heap is just the destination.
        core->device->CopyDescriptorsSimple(1, core->gpu_srv_cpu(slot), core->srv.at(srv),
                                            D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    }
    return core->gpu_srv_gpu(uint32_t(ui_slot)).ptr;
}

// A dynamic buffer has no resource of its own, as its data lives in a CPU copy and in upload
// memory, so just static buffers reach the release list.
Buffer12::~Buffer12() {
    if (core && resource) core->releases.defer(Com12<IUnknown>(resource), -1);
    resource.Reset();
    core.reset();
}

// ---- Device -------------------------------------------------------------------------------

Device12::Device12() { back_.borrowed_views = true; }

// shutdown returns at once when core_ is gone, so an earlier explicit call and this one do not
// clash.
Device12::~Device12() { shutdown(); }

// Returns null on failure, which callers have to test. The width is raised to at least 1 because
// D3D12 refuses a buffer of zero bytes.
Com12<ID3D12Resource> Device12::committed_buffer(D3D12_HEAP_TYPE heap, uint64_t width,
                                                 D3D12_RESOURCE_STATES state) {
    Com12<ID3D12Resource> r;
    D3D12_HEAP_PROPERTIES hp = heap_of(heap);
    D3D12_RESOURCE_DESC rd = buffer_desc(std::max<uint64_t>(width, 1));
    if (FAILED(core_->device->CreateCommittedResource(&hp, D3D12_HEAP_FLAG_NONE, &rd, state, nullptr,
                                                      IID_PPV_ARGS(&r))))
        r.Reset();
    return r;
}

// Builds the device in order of dependence: factory, adapter, device, queue, list and fence,
// heaps, upload memory, root signature, swap chain, back buffers. It returns false at the first
// step it cannot do without and leaves what was made in the members, for shutdown to release. A
// null window gives an offscreen target in place of a swap chain.
bool Device12::init(void* window, int32_t w, int32_t h, const DeviceOptions& options) {
    vsync = options.vsync;
    // Sizes below 1 become 1, since neither a swap chain target nor a texture can have a side of
    // zero or less: 0 and -5 both give 1, while 2 and above pass unchanged.
    width = w < 2 ? std::max(w, 1) : w;
    height = h < 2 ? std::max(h, 1) : h;
    bool debug_on = false;
    // The debug layer has to be switched on before the device is created; a device made earlier
    // would not be covered by it.
    if (options.debug) {
        Com12<ID3D12Debug> debug;
        if (FAILED(D3D12GetDebugInterface(IID_PPV_ARGS(&debug)))) {
            log::print(log::warn, "The D3D12 debug layer is not installed (Windows' Graphics Tools); "
                                  "going on without it");
        } else {
            debug->EnableDebugLayer();
            debug_on = true;
            log::print(log::info, "D3D12 debug layer on: its warnings and errors go to this log");
        }
    }
    // Always: a lost device then says which command list stopped where.
    d3d12::enable_removal_reports();
    // The debug flag can make the factory call fail where the DXGI debug layer is missing, so a
    // second try goes without it.
    if (FAILED(CreateDXGIFactory2(debug_on ? DXGI_CREATE_FACTORY_DEBUG : 0, IID_PPV_ARGS(&factory_))) &&
        FAILED(CreateDXGIFactory2(0, IID_PPV_ARGS(&factory_)))) {
        log::print(log::error, "CreateDXGIFactory2 failed");
        return false;
    }
    // Core is shared rather than owned outright: each texture and buffer holds a reference, so one
    // that outlives the device can still hand back its indices and resource in its destructor.
    core_ = std::make_shared<Core>();

    const bool warp = options.warp != 0;
    if (warp) {
        factory_->EnumWarpAdapter(IID_PPV_ARGS(&adapter_));
        log::print(log::info, "Using the WARP software renderer (--warp)");
    } else {
        // IDXGIFactory6 lists the adapters fastest first. On a system without that interface the
        // loop is skipped, adapter_ stays empty, and the code below goes on to WARP.
        Com12<IDXGIFactory6> f6;
        if (SUCCEEDED(factory_.As(&f6))) {
            for (UINT i = 0;; ++i) {
                Com12<IDXGIAdapter1> a;
                if (FAILED(f6->EnumAdapterByGpuPreference(i, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE, IID_PPV_ARGS(&a))))
                    break;
                DXGI_ADAPTER_DESC1 d{};
                a->GetDesc1(&d);
                // Software adapters are passed over here so that WARP is reached only through the
                // explicit paths, which write a line to the log.
                if (d.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) continue;
                // The first card that makes a device keeps it (no trial device made and dropped).
                if (SUCCEEDED(D3D12CreateDevice(a.Get(), D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&core_->device)))) {
                    adapter_ = a;
                    break;
                }
            }
        }
    }
    // Three cases: the loop has already made a device; an adapter is known but has no device yet,
    // as with --warp; or no adapter was found, which counts as a failure and leads to the
    // fallback.
    HRESULT hr = core_->device ? S_OK
                 : adapter_    ? D3D12CreateDevice(adapter_.Get(), D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&core_->device))
                               : E_FAIL;
    if (FAILED(hr)) {
        // WARP is tried as a last resort. When it was asked for from the start, its failure is
        // final and a second try is left out.
        if (!warp) {
            adapter_.Reset();
            if (FAILED(factory_->EnumWarpAdapter(IID_PPV_ARGS(&adapter_)))) {
                hr = E_FAIL;
            } else {
                hr = D3D12CreateDevice(adapter_.Get(), D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&core_->device));
                if (SUCCEEDED(hr)) log::print(log::warn, "No hardware Direct3D 12: using the WARP software renderer");
            }
        }
        if (FAILED(hr)) {
            log::print(log::error, "D3D12CreateDevice failed (0x%08x)", unsigned(hr));
            return false;
        }
    }
    ID3D12Device* dev = core_->device.Get();
    // The info queue exists only when the debug layer is on. Messages that match the deny list are
    // never stored, so drain_messages does not see them or count them.
    if (debug_on && SUCCEEDED(core_->device.As(&info_queue_))) {
        D3D12_MESSAGE_SEVERITY severities[] = {D3D12_MESSAGE_SEVERITY_INFO, D3D12_MESSAGE_SEVERITY_MESSAGE};
        D3D12_MESSAGE_ID ids[] = {D3D12_MESSAGE_ID(820), D3D12_MESSAGE_ID(821), D3D12_MESSAGE_ID(679)};
        D3D12_INFO_QUEUE_FILTER filter{};
        filter.DenyList.NumSeverities = UINT(std::size(severities));
        filter.DenyList.pSeverityList = severities;
        filter.DenyList.NumIDs = UINT(std::size(ids));
        filter.DenyList.pIDList = ids;
        info_queue_->AddStorageFilterEntries(&filter);
    }

    DXGI_ADAPTER_DESC1 ad{};
    adapter_->GetDesc1(&ad);
    // wchar_t is 16 bits wide on Windows, which is what makes the cast to char16_t fit. The full
    // fixed array is passed, so the text may be followed by zero characters.
    gpu_name = d3d::adapter_name(std::u16string_view(reinterpret_cast<const char16_t*>(ad.Description),
                                                     std::size(ad.Description)));
    vendor_id = ad.VendorId;
    dedicated_memory = ad.DedicatedVideoMemory;
    std::string driver = "unknown";
    LARGE_INTEGER version;
    if (SUCCEEDED(adapter_->CheckInterfaceSupport(__uuidof(IDXGIDevice), &version)))
        driver = d3d::driver_version(uint64_t(version.QuadPart));
    // 12_2 and shader model 6_6 by value: this system's headers stop at 12_1 and 6_0.
    const D3D_FEATURE_LEVEL asked[] = {D3D_FEATURE_LEVEL(0xc200), D3D_FEATURE_LEVEL_12_1, D3D_FEATURE_LEVEL_12_0,
                                       D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    // The query returns the highest level of the list that the card supports. If it fails, 11_0 is
    // certain, because the device was created with it as the minimum. The levels, shader model and
    // raytracing tier found here go to the log and choose no code path.
    D3D12_FEATURE_DATA_FEATURE_LEVELS levels{UINT(std::size(asked)), asked, D3D_FEATURE_LEVEL_11_0};
    if (FAILED(dev->CheckFeatureSupport(D3D12_FEATURE_FEATURE_LEVELS, &levels, sizeof levels)))
        levels.MaxSupportedFeatureLevel = D3D_FEATURE_LEVEL_11_0;
    // The caller passes the highest shader model it knows and the runtime lowers it to what is
    // supported. A runtime that does not know the value fails the call, and the log then shows
    // 6_0.
    D3D12_FEATURE_DATA_SHADER_MODEL model{D3D_SHADER_MODEL(0x66)};
    if (FAILED(dev->CheckFeatureSupport(D3D12_FEATURE_SHADER_MODEL, &model, sizeof model)))
        model.HighestShaderModel = D3D_SHADER_MODEL_6_0;
    D3D12_FEATURE_DATA_D3D12_OPTIONS5 options5{};
    if (FAILED(dev->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS5, &options5, sizeof options5)))
        options5.RaytracingTier = D3D12_RAYTRACING_TIER(0);
    // The shift by 20 turns bytes into binary megabytes: 8589934592 bytes print as 8192 MB.
    log::print(log::info,
               "GPU: %s (%s, vendor %04x device %04x), %llu MB, driver %s, Direct3D 12 feature level %x, "
               "shader model %x, raytracing tier %d",
               gpu_name.c_str(), d3d::vendor_name(ad.VendorId), unsigned(ad.VendorId), unsigned(ad.DeviceId),
               static_cast<unsigned long long>(ad.DedicatedVideoMemory >> 20), driver.c_str(),
               unsigned(levels.MaxSupportedFeatureLevel), unsigned(model.HighestShaderModel),
               int(options5.RaytracingTier));

    D3D12_COMMAND_QUEUE_DESC qd{};
    qd.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
    if (FAILED(dev->CreateCommandQueue(&qd, IID_PPV_ARGS(&queue_)))) return false;
    UINT64 frequency = 0;
    // The timer ticks per second are needed to turn marks into milliseconds. If the query fails
    // the member keeps its former value; Timer12::read reports its times as invalid when that is
    // zero.
    if (SUCCEEDED(queue_->GetTimestampFrequency(&frequency))) timestamp_frequency_ = frequency;
    // One allocator for each of the two frame slots: an allocator may not be reset while the card
    // still runs commands recorded from it, so the CPU records into one as the card reads the
    // other.
    for (auto& a : allocators_)
        if (FAILED(dev->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(&a)))) return false;
    // D3D12 creates a command list already open, so list_open_ is set straight after. Textures and
    // buffers can therefore record their uploads before the first begin_frame.
    if (FAILED(dev->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocators_[0].Get(), nullptr,
                                      IID_PPV_ARGS(&list_))))
        return false;
    list_open_ = true;
    if (FAILED(dev->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&core_->fence)))) return false;
    // An auto-reset event: each successful wait clears it, so it needs no ResetEvent before the
    // next one.
    event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!event_) return false;

    auto make_heap = [&](D3D12_DESCRIPTOR_HEAP_TYPE type, uint32_t count, bool visible,
                         Com12<ID3D12DescriptorHeap>& out) {
        D3D12_DESCRIPTOR_HEAP_DESC hd{};
        hd.Type = type;
        hd.NumDescriptors = count;
        hd.Flags = visible ? D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE : D3D12_DESCRIPTOR_HEAP_FLAG_NONE;
        return SUCCEEDED(dev->CreateDescriptorHeap(&hd, IID_PPV_ARGS(&out)));
    };
    // The start address and the increment are stored beside the heap, so turning an index into a
    // handle is plain arithmetic.
    auto cpu_heap = [&](DescriptorHeap12& h, D3D12_DESCRIPTOR_HEAP_TYPE type) {
        if (!make_heap(type, h.indices.capacity(), false, h.heap)) return false;
        h.start = h.heap->GetCPUDescriptorHandleForHeapStart().ptr;
        h.increment = dev->GetDescriptorHandleIncrementSize(type);
        return true;
    };
    // Two shader-visible heaps serve the draws; the three CPU-only heaps hold the views as they
    // are created. Shader views are later copied from the CPU-only heap into tables of the visible
    // one, as D3D12 does not want the visible heap used as a copy source.
    if (!make_heap(D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, Core::gpu_sampler_count, true, core_->gpu_samplers) ||
        !make_heap(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, Core::gpu_srv_count, true, core_->gpu_srv) ||
        !cpu_heap(core_->srv, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV) ||
        !cpu_heap(core_->rtv, D3D12_DESCRIPTOR_HEAP_TYPE_RTV) ||
        !cpu_heap(core_->dsv, D3D12_DESCRIPTOR_HEAP_TYPE_DSV))
        return false;
    core_->srv_increment = dev->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    core_->sampler_increment = dev->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
    back_.core = core_;

    // A view without a resource, which shaders read as zero. bind_pipeline puts it into empty
    // texture slots so that the 16 descriptors of a table are all valid. Format and dimension have
    // to be spelled out because there is no resource to take them from.
    null_view_ = core_->srv.indices.alloc();
    D3D12_SHADER_RESOURCE_VIEW_DESC nv{};
    nv.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    nv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    nv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    nv.Texture2D.MipLevels = 1;
    dev->CreateShaderResourceView(nullptr, &nv, core_->srv.at(null_view_));

    // A block of zeros that stands in for a constant slot with no buffer. Its 65536 bytes are the
    // 4096 vectors of 16 bytes that a shader can address in one constant buffer, so no shader
    // reads past its end.
    zero_cb_ = committed_buffer(D3D12_HEAP_TYPE_UPLOAD, 65536, D3D12_RESOURCE_STATE_GENERIC_READ);
    if (!zero_cb_) return false;
    void* p = nullptr;
    if (FAILED(zero_cb_->Map(0, nullptr, &p))) return false;
    std::memset(p, 0, 65536);
    zero_cb_->Unmap(0, nullptr);
    // The rings stay mapped for the life of the device, which D3D12 allows for upload heaps. Each
    // slot writes to its own ring, so the CPU does not overwrite data that the other frame's draws
    // still read.
    for (Ring& r : rings_) {
        r.buffer = committed_buffer(D3D12_HEAP_TYPE_UPLOAD, d3d::upload_ring_bytes, D3D12_RESOURCE_STATE_GENERIC_READ);
        if (!r.buffer || FAILED(r.buffer->Map(0, nullptr, reinterpret_cast<void**>(&r.cpu)))) return false;
        r.gpu = r.buffer->GetGPUVirtualAddress();
    }

    // The binding layout shared by the shaders and bind_pipeline: root parameters 0 to 3 are
    // constant buffers b0 to b3, parameter 4 is a table of textures t0 to t15, and parameter 5 a
    // table of samplers s0 to s7. The numbers 4, 5, 16 and 8 return in bind_pipeline and must
    // change together with these.
    D3D12_DESCRIPTOR_RANGE ranges[2] = {};
    ranges[0].RangeType = D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
    ranges[0].NumDescriptors = 16;
    ranges[1].RangeType = D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER;
    ranges[1].NumDescriptors = 8;
    D3D12_ROOT_PARAMETER params[6] = {};
    for (UINT i = 0; i < 4; ++i) {
        params[i].ParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV;
        params[i].Descriptor.ShaderRegister = i;
        params[i].ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
    }
    for (UINT i = 0; i < 2; ++i) {
        params[4 + i].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        params[4 + i].DescriptorTable.NumDescriptorRanges = 1;
        // The parameter keeps a pointer into ranges, so that array has to live until the root
        // signature has been serialized.
        params[4 + i].DescriptorTable.pDescriptorRanges = &ranges[i];
        params[4 + i].ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
    }
    D3D12_ROOT_SIGNATURE_DESC rs{};
    rs.NumParameters = 6;
    rs.pParameters = params;
    rs.Flags = D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
    Com12<ID3DBlob> blob, errors;
    if (FAILED(D3D12SerializeRootSignature(&rs, D3D_ROOT_SIGNATURE_VERSION_1, &blob, &errors))) {
        log::print(log::error, "D3D12: root signature: %s",
                   errors ? static_cast<const char*>(errors->GetBufferPointer()) : "?");
        return false;
    }
    if (FAILED(dev->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(), IID_PPV_ARGS(&root_))))
        return false;

    Com12<IDXGIFactory5> f5;
    BOOL allow = FALSE;
    // Tearing needs both IDXGIFactory5 and a positive answer from it. The result is used in three
    // places that must agree: the swap chain flags at creation, those in resize, and the present
    // flag.
    tearing_ = SUCCEEDED(factory_.As(&f5)) &&
               SUCCEEDED(f5->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &allow, sizeof allow)) && allow;
    if (window) {
        DXGI_SWAP_CHAIN_DESC1 sd{};
        sd.Width = UINT(width);
        sd.Height = UINT(height);
        sd.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        sd.SampleDesc.Count = 1;
        sd.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        // Three buffers, the same count that create_back_buffers walks and that resize passes on.
        // Flip-model swap chains take one sample per pixel, so multisampled drawing has to go
        // through a separate texture and resolve.
        sd.BufferCount = 3;
        sd.Scaling = DXGI_SCALING_STRETCH;
        sd.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
        sd.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
        sd.Flags = tearing_ ? DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING : 0;
        Com12<IDXGISwapChain1> sc1;
        // In Direct3D 12 a swap chain is created on the command queue and not on the device,
        // because presents are ordered with the work of that queue.
        hr = factory_->CreateSwapChainForHwnd(queue_.Get(), static_cast<HWND>(window), &sd, nullptr, nullptr, &sc1);
        if (SUCCEEDED(hr)) hr = sc1.As(&swap_chain_);
        if (FAILED(hr)) {
            log::print(log::error, "CreateSwapChainForHwnd failed (0x%08x)", unsigned(hr));
            return false;
        }
        // Keeps DXGI from answering Alt+Enter with a full screen switch of its own.
        factory_->MakeWindowAssociation(static_cast<HWND>(window), DXGI_MWA_NO_ALT_ENTER);
    }
    // The three indices are taken once and kept through resizes; create_back_buffers writes new
    // views into the same places. back_ just borrows them.
    for (uint32_t& i : buffer_rtvs_) {
        i = core_->rtv.indices.alloc();
        if (i == d3d::no_index) return false;
    }
    return create_back_buffers();
}

// Fetches the buffers, writes their target views, and wraps the current one in back_ so the rest
// of the code can treat it as an ordinary texture. It also makes a depth texture of the same size,
// which needs an open command list. init and resize both end with it.
bool Device12::create_back_buffers() {
    for (uint32_t i = 0; i < 3; ++i) {
        buffers_[i].Reset();
        if (swap_chain_) {
            if (FAILED(swap_chain_->GetBuffer(i, IID_PPV_ARGS(&buffers_[i])))) return false;
        } else if (i == 0) {
            // Without a window the back buffer is one ordinary target (checks, screenshot runs).
            D3D12_HEAP_PROPERTIES hp = heap_of(D3D12_HEAP_TYPE_DEFAULT);
            D3D12_RESOURCE_DESC rd{};
            rd.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
            rd.Width = UINT64(width);
            rd.Height = UINT(height);
            rd.DepthOrArraySize = 1;
            rd.MipLevels = 1;
            rd.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
            rd.SampleDesc.Count = 1;
            rd.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
            if (FAILED(core_->device->CreateCommittedResource(&hp, D3D12_HEAP_FLAG_NONE, &rd,
                                                              D3D12_RESOURCE_STATE_PRESENT, nullptr,
                                                              IID_PPV_ARGS(&buffers_[0]))))
                return false;
        } else {
            // Without a window just buffer 0 exists, and point_at_current_buffer then picks index
            // 0.
            continue;
        }
        core_->device->CreateRenderTargetView(buffers_[i].Get(), nullptr, core_->rtv.at(buffer_rtvs_[i]));
    }
    back_.desc = TextureDesc{};
    back_.desc.width = width;
    back_.desc.height = height;
    back_.desc.render_target = 1;
    back_.bytes = texture_bytes(back_.desc);
    back_.target_format = DXGI_FORMAT_R8G8B8A8_UNORM;
    point_at_current_buffer();
    // The copied description brings the size and the render_target flag with it, so colour and
    // depth always match in size.
    TextureDesc dd = back_.desc;
    dd.format = TextureFormat::d24s8;
    depth_ = std::static_pointer_cast<Texture12>(create_texture(dd, {}));
    return depth_ != nullptr;
}

void Device12::point_at_current_buffer() {
    // back_ is the same Texture12 from frame to frame, and this swaps the buffer behind it. The
    // recorded state starts as PRESENT because that is the state of a buffer after creation and
    // after present() has handed it over; a wrong value here would give the next barrier a wrong
    // StateBefore.
    uint32_t i = swap_chain_ ? swap_chain_->GetCurrentBackBufferIndex() : 0;
    back_.resource = buffers_[i];
    back_.rtvs.assign(1, buffer_rtvs_[i]);
    back_.state = D3D12_RESOURCE_STATE_PRESENT;
}

void Device12::release_back_buffers() {
    // ResizeBuffers fails while any reference to a swap chain buffer remains, so both buffers_ and
    // back_ let go. The target slots are emptied as well, since they hold plain pointers, one of
    // them possibly to depth_, which is destroyed here.
    targets_bound_ = false;
    for (TargetRef& t : colour_targets) t = {};
    colour_target_count = 0;
    depth_target = {};
    back_.resource.Reset();
    back_.rtvs.clear();
    for (auto& b : buffers_) b.Reset();
    depth_.reset();
}

// Sorts failures into two kinds. The three device-loss codes set lost, log the reason the device
// gives, and write the removal report; any other failure is just logged and work goes on. After a
// loss further calls return at once, so the log keeps the first cause and not the errors that
// follow from it.
void Device12::check(HRESULT hr, const char* call) {
    if (SUCCEEDED(hr) || lost) return;
    if (hr == DXGI_ERROR_DEVICE_REMOVED || hr == DXGI_ERROR_DEVICE_HUNG || hr == DXGI_ERROR_DEVICE_RESET) {
        lost = 1;
        HRESULT reason = core_ && core_->device ? core_->device->GetDeviceRemovedReason() : hr;
        log::print(log::error, "The graphics device was lost (%s 0x%08x, reason 0x%08x)", call, unsigned(hr),
                   unsigned(reason));
        if (core_ && core_->device) d3d12::log_removal_report(core_->device.Get());
        return;
    }
    log::print(log::error, "D3D12: %s failed (0x%08x)", call, unsigned(hr));
}

// Returns true once the fence has reached the value. The first test avoids the event when the card
// is already done, and the test after the wait catches a fence that passed just at the time limit.
// On a removed device the fence reads as its largest value, so the wait ends at once and the loss
// is found through check() instead.
bool Device12::wait_for(uint64_t value) {
    if (core_->fence->GetCompletedValue() >= value) return true;
    core_->fence->SetEventOnCompletion(value, event_);
    if (WaitForSingleObject(event_, kWaitMs) == WAIT_OBJECT_0 || core_->fence->GetCompletedValue() >= value)
        return true;
    // The card still reads this frame's allocator and upload ring: reusing them would corrupt
    // what it draws, so the device stops like a lost one.
    if (!lost) {
        lost = 1;
        log::print(log::error, "The graphics device was lost (a frame did not finish within %u ms)", kWaitMs);
    }
    return false;
}

void Device12::drain_messages() {
    d3d::drain_messages<D3D12_MESSAGE>(info_queue_.Get(), message_counts_, "D3D12", D3D12_MESSAGE_SEVERITY_ERROR);
}

// A reset command list remembers no state, so the record of what was applied has to go with it or
// bind_pipeline would skip commands the new list needs. Zero works as "nothing applied" for
// constants because bind_pipeline never binds address 0. The caller's own choices, such as
// targets, viewport and textures, are untouched.
void Device12::forget_applied() {
    root_set_ = targets_bound_ = viewport_applied_ = false;
    current_pipeline_ = nullptr;
    std::fill(std::begin(applied_cb_), std::end(applied_cb_), 0);
    texture_key_applied_ = sampler_key_applied_ = false;
    applied_vb_ = {};
    applied_ib_ = {};
    applied_topology_ = 0;
}

// Starts recording again in the current slot. The slot's earlier work must have finished on the
// card, as its allocator, upload ring and kept buffers are reused from here; flush and present
// both wait for the fence first.
void Device12::begin_commands() {
    allocators_[slot_]->Reset();
    list_->Reset(allocators_[slot_].Get(), nullptr);
    list_open_ = true;
    rings_[slot_].used = 0;
    keep_alive_[slot_].clear();
    // Makes the upload addresses of dynamic buffers stale. The ring is about to be overwritten, so
    // buffer_address has to copy such a buffer again before its next use.
    ++upload_epoch_;
    // The count is read before the reset that clears it.
    last_table_descriptors_ = texture_tables_.used();
    texture_tables_.reset();
    forget_applied();
}

// Submits what has been recorded, waits until the card has finished it, and reopens the list in
// the same slot. The CPU and the card stop overlapping here, so it is meant for rare cases: a
// resize, a readback, full tables or a lot of staging memory. If the wait fails the list stays
// closed, which turns later recording calls into no-ops.
void Device12::flush() {
    if (!list_open_ || lost) return;
    submit_barriers();
    check(list_->Close(), "Close");
    list_open_ = false;
    ID3D12CommandList* lists[] = {list_.Get()};
    queue_->ExecuteCommandLists(1, lists);
    uint64_t v = core_->releases.take_fence();
    check(queue_->Signal(core_->fence.Get(), v), "Signal");
    // The wait covers the value just signalled, so anything submitted earlier has finished too.
    // That is why staging memory can be counted from zero again and finished objects released.
    if (!wait_for(v)) return;
    core_->releases.release_finished(core_->fence->GetCompletedValue());
    staging_bytes_ = 0;
    begin_commands();
}

// Binds and clears the back buffer and depth, and sets a viewport over the full window. Blend,
// raster, depth and sampler choices carry over from the last frame: the device's caches own those
// objects until shutdown, so their pointers stay valid.
void Device12::begin_frame(const float rgba[4]) {
    if (!list_open_ || lost) return;
    // The slots hold plain pointers: a frame starts with none, so nothing a caller let go of
    // since the last frame is read again.
    std::fill(std::begin(textures_), std::end(textures_), nullptr);
    std::fill(std::begin(constants_), std::end(constants_), nullptr);
    vertex_buffer_ = nullptr;
    index_buffer_ = nullptr;
    program_ = nullptr;
    texture_key_applied_ = false;
    point_at_current_buffer();
    TargetRef back{&back_, 0};
    TargetRef depth{depth_.get(), 0};
    set_targets(std::span(&back, 1), depth);
    clear_colour(back, rgba);
    clear_depth(depth, 1.0f);
    set_viewport({0, 0, float(width), float(height)});
}

// Ends the frame: returns the back buffer to the PRESENT state, submits, presents, signals a fence
// and changes slot. The new slot may still be in use from two frames ago, so its fence is waited
// for before its memory is reused. If slot 0 has just signalled 7 and slot 1 last signalled 6, the
// CPU waits for 6 and can record while 7 is running.
void Device12::present() {
    if (lost || !list_open_) return;
    if (back_.resource) transition(back_.resource, back_.state, D3D12_RESOURCE_STATE_PRESENT);
    submit_barriers();
    check(list_->Close(), "Close");
    list_open_ = false;
    ID3D12CommandList* lists[] = {list_.Get()};
    queue_->ExecuteCommandLists(1, lists);
    if (swap_chain_) {
        // DXGI accepts the tearing flag only with a sync interval of 0 and on a swap chain created
        // with it.
        UINT flags = (vsync == 0 && tearing_) ? DXGI_PRESENT_ALLOW_TEARING : 0;
        check(swap_chain_->Present(vsync, flags), "Present");
    }
    uint64_t v = core_->releases.take_fence();
    check(queue_->Signal(core_->fence.Get(), v), "Signal");
    // Stored under the old slot, so this has to come before slot_ flips.
    frame_fences_[slot_] = v;
    drain_messages();
    slot_ ^= 1;
    if (!wait_for(frame_fences_[slot_])) return;
    core_->releases.release_finished(core_->fence->GetCompletedValue());
    ++frame_counter_;
    staging_bytes_ = 0;
    std::fill(std::begin(textures_), std::end(textures_), nullptr);
    // Present has moved the swap chain on, so its current index now names the buffer for the next
    // frame.
    point_at_current_buffer();
    if (!lost) begin_commands();
}

// Returns false for an empty size or without a swap chain, and true at once when nothing changes.
// Otherwise flush makes the card finish with the old buffers before they are released and the
// chain is resized. Targets are cleared on the way, so the caller has to set them again.
bool Device12::resize(int32_t w, int32_t h) {
    if (w <= 0 || h <= 0 || !swap_chain_) return false;
    if (w == width && h == height) return true;
    flush();
    release_back_buffers();
    core_->releases.release_finished(core_->fence->GetCompletedValue());
    width = w;
    height = h;
    // The format stays as it was with DXGI_FORMAT_UNKNOWN. The tearing flag must be the same as at
    // creation, or the call fails.
    HRESULT hr = swap_chain_->ResizeBuffers(3, UINT(w), UINT(h), DXGI_FORMAT_UNKNOWN,
                                            tearing_ ? DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING : 0);
    if (FAILED(hr)) {
        log::print(log::error, "ResizeBuffers failed (0x%08x)", unsigned(hr));
        return false;
    }
    return create_back_buffers();
}

// Copies the current back buffer into CPU memory as 4 bytes per pixel with packed rows. It flushes
// in the middle, so it waits for the card, and then puts targets and viewport back so the frame
// can go on.
bool Device12::read_back(Image& out) {
    if (!back_.resource || lost) return false;
    D3D12_RESOURCE_DESC rd = back_.resource->GetDesc();
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT fp{};
    UINT rows = 0;
    UINT64 row_size = 0, total = 0;
    // Rows in a copy buffer start at multiples of 256 bytes, so they can be wider than the
    // image's. For 100 pixels a row holds 400 bytes but the next one starts 512 bytes on, which is
    // why the loop below steps by RowPitch.
    core_->device->GetCopyableFootprints(&rd, 0, 1, 0, &fp, &rows, &row_size, &total);
    auto readback = committed_buffer(D3D12_HEAP_TYPE_READBACK, total, D3D12_RESOURCE_STATE_COPY_DEST);
    if (!readback) return false;
    D3D12_RESOURCE_STATES before = back_.state;
    transition(back_.resource, back_.state, D3D12_RESOURCE_STATE_COPY_SOURCE);
    submit_barriers();
    D3D12_TEXTURE_COPY_LOCATION dst{}, src{};
    dst.pResource = readback.Get();
    dst.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    dst.PlacedFootprint = fp;
    src.pResource = back_.resource.Get();
    src.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    list_->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
    // The PRESENT state is not restored: drawing may follow, and present() makes that transition
    // itself.
    transition(back_.resource, back_.state,
               before == D3D12_RESOURCE_STATE_PRESENT ? D3D12_RESOURCE_STATE_RENDER_TARGET : before);
    // Copies, because set_targets empties colour_targets before it reads its argument; a span over
    // the member itself would be wiped first.
    TargetRef colours[4];
    std::copy(std::begin(colour_targets), std::end(colour_targets), colours);
    int32_t count = colour_target_count;
    TargetRef depth = depth_target;
    Viewport vp = viewport;
    flush();
    set_targets(std::span(colours, size_t(count)), depth);
    set_viewport(vp);
    void* p = nullptr;
    D3D12_RANGE all{0, SIZE_T(total)};
    if (FAILED(readback->Map(0, &all, &p))) return false;
    out.width = int32_t(rd.Width);
    out.height = int32_t(rd.Height);
    out.pixels.resize(size_t(out.width) * size_t(out.height) * 4);
    for (int32_t y = 0; y < out.height; ++y) {
        uint8_t* row = out.pixels.data() + size_t(y) * size_t(out.width) * 4;
        std::memcpy(row, static_cast<const uint8_t*>(p) + fp.Offset + size_t(y) * fp.Footprint.RowPitch,
                    size_t(out.width) * 4);
        // Alpha is set to opaque, since what the blending left there would make the image partly
        // transparent.
        for (int32_t x = 0; x < out.width; ++x) row[x * 4 + 3] = 255;
    }
    // An empty range tells D3D12 that the CPU wrote nothing to the buffer.
    D3D12_RANGE none{0, 0};
    readback->Unmap(0, &none);
    return true;
}

// Takes the device apart and can be called twice. The UI goes first because it still flushes
// through an open list. Then the card's remaining work is waited for, and only after that are
// buffers, rings, allocators and the queue released.
void Device12::shutdown() {
    if (!core_) return;
    if (ui_started_) ui_shutdown();
    if (queue_ && list_ && core_->fence) {
        if (list_open_) list_->Close();
        list_open_ = false;
        // The open list is closed without being run. A last signal, placed behind whatever was
        // submitted before, shows when the card has finished with it.
        uint64_t v = core_->releases.take_fence();
        queue_->Signal(core_->fence.Get(), v);
        if (core_->fence->GetCompletedValue() < v) {
            core_->fence->SetEventOnCompletion(v, event_);
            WaitForSingleObject(event_, kWaitMs);
        }
    }
    release_back_buffers();
    pipelines_.clear();
    blend_cache_.clear();
    raster_cache_.clear();
    depth_cache_.clear();
    sampler_cache_.clear();
    // back_ does not free these on its own because its views are borrowed.
    for (uint32_t& i : buffer_rtvs_) {
        core_->rtv.indices.free(i);
        i = d3d::no_index;
    }
    core_->srv.indices.free(null_view_);
    null_view_ = d3d::no_index;
    core_->releases.shut_down();
    for (int i = 0; i < 2; ++i) {
        rings_[i] = Ring{};
        keep_alive_[i].clear();
    }
    zero_cb_.Reset();
    root_.Reset();
    swap_chain_.Reset();
    list_.Reset();
    for (auto& a : allocators_) a.Reset();
    queue_.Reset();
    info_queue_.Reset();
    adapter_.Reset();
    factory_.Reset();
    // back_ holds a reference to Core as well. Both go here, so Core lives on just as long as some
    // texture or buffer outside the device still refers to it.
    back_.core.reset();
    core_.reset();
    if (event_) CloseHandle(event_);
    event_ = nullptr;
}

// ---- Resource states and uploads ----------------------------------------------------------

void Device12::transition(Com12<ID3D12Resource>& resource, D3D12_RESOURCE_STATES& recorded,
                          D3D12_RESOURCE_STATES want) {
    // Queues a barrier and records the new state at once, before the card has seen it. Call
    // submit_barriers before any command that depends on the state. Asking for the state already
    // recorded costs nothing, so callers may ask freely; batching lets one draw send the barriers
    // of several textures in a single call.
    if (!resource || recorded == want) return;
    D3D12_RESOURCE_BARRIER b{};
    b.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    b.Transition.pResource = resource.Get();
    b.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
    b.Transition.StateBefore = recorded;
    b.Transition.StateAfter = want;
    pending_.push_back(b);
    recorded = want;
}

void Device12::submit_barriers() {
    // With the list closed the barriers stay queued for the next submit.
    if (pending_.empty() || !list_open_) return;
    list_->ResourceBarrier(UINT(pending_.size()), pending_.data());
    pending_.clear();
}

// Hands out CPU-writable memory that the card can read during the current recording. Small
// requests come from the slot's ring; what the plan does not place there gets a mapped buffer of
// its own. On failure the span is empty, so callers test cpu before writing, and the message is
// logged once rather than on each update.
UploadSpan Device12::alloc_upload(uint64_t size, uint64_t alignment) {
    Ring& ring = rings_[slot_];
    d3d::UploadPlan plan = d3d::plan_upload(ring.used, size, alignment);
    if (plan.from_ring)
        return {ring.cpu + plan.offset, ring.gpu + plan.offset, ring.buffer.Get(), plan.offset};
    auto buffer = committed_buffer(D3D12_HEAP_TYPE_UPLOAD, plan.dedicated_bytes, D3D12_RESOURCE_STATE_GENERIC_READ);
    void* p = nullptr;
    if (!buffer || FAILED(buffer->Map(0, nullptr, &p))) {
        if (!dedicated_failure_logged_) {
            log::print(log::error, "D3D12: an upload buffer of %llu bytes could not be made; the update is skipped",
                       static_cast<unsigned long long>(plan.dedicated_bytes));
            dedicated_failure_logged_ = true;
        }
        return {};
    }
    // The buffer is referenced from both the fenced list and the slot, so it outlives this
    // function and the commands that read from it.
    core_->releases.defer(Com12<IUnknown>(buffer), -1);
    keep_alive_[slot_].push_back(buffer);
    return {static_cast<uint8_t*>(p), buffer->GetGPUVirtualAddress(), buffer.Get(), 0};
}

// Returns the address to bind, or 0 when there is nothing. A dynamic buffer is copied into upload
// memory on its first use after begin_commands, and the stamp lets later draws reuse that copy.
// The size is rounded up to 256, the alignment of constant buffers, so 100 bytes take 256.
uint64_t Device12::buffer_address(Buffer12* b) {
    if (!b) return 0;
    if (!b->dynamic) return b->resource ? b->resource->GetGPUVirtualAddress() : 0;
    if (b->upload_stamp == upload_epoch_) return b->gpu_address;
    UploadSpan span = alloc_upload(d3d::round_up(b->size, 256), 256);
    if (!span.cpu) return 0;
    std::memcpy(span.cpu, b->cpu.data(), b->cpu.size());
    b->gpu_address = span.gpu;
    b->upload_stamp = upload_epoch_;
    return b->gpu_address;
}

// ---- Textures and buffers -----------------------------------------------------------------

std::shared_ptr<Texture> Device12::create_texture(const TextureDesc& desc,
                                                  std::span<const SubresourceData> initial) {
    // Creates the resource, its shader view, target views if asked for, and records the upload of
    // initial data. It needs an open command list and returns null on failure. In the early
    // returns further down the destructor of t gives back the indices taken so far.
    if (!core_ || !core_->device || !list_open_) return nullptr;
    std::string why;
    if (!d3d::texture_within_limits(desc, why)) {
        log::print(log::error, "D3D12: a texture was refused: %s", why.c_str());
        return nullptr;
    }
    auto t = std::make_shared<Texture12>();
    t->core = core_;
    t->desc = d3d::settled_desc(desc);
    const UINT layers = UINT(t->desc.layers);
    t->bytes = texture_bytes(t->desc);
    t->id = next_id();
    // Three formats are kept apart because the resource, the view shaders read and the view that
    // is drawn to may each need their own.
    const d3d::DxgiFormats f = d3d::dxgi_formats(desc.format);
    const bool depth = d3d::is_depth(desc.format);
    const UINT mips = UINT(t->desc.mips), samples = UINT(t->desc.samples);

    D3D12_RESOURCE_DESC rd{};
    rd.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    rd.Width = UINT64(t->desc.width);
    rd.Height = UINT(t->desc.height);
    rd.DepthOrArraySize = UINT16(layers);
    rd.MipLevels = UINT16(mips);
    rd.Format = format12(f.texture);
    rd.SampleDesc.Count = samples;
    if (desc.render_target)
        rd.Flags = depth ? D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL : D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    // Initial data must cover the whole texture: one entry per mip of each layer, so 3 mips and 2
    // layers need 6. An empty span leaves the contents undefined.
    if (!initial.empty() && initial.size() != size_t(mips) * layers) return nullptr;
    for (const SubresourceData& s : initial)
        if (!s.data) return nullptr;
    // Clears are fastest when they use the value given here. Depth 1.0 matches what begin_frame
    // clears to, and colour is left at zero. D3D12 rejects a clear value for a resource that is no
    // target, hence the null pointer below.
    D3D12_CLEAR_VALUE clear{};
    clear.Format = format12(f.target_view);
    if (depth) clear.DepthStencil.Depth = 1.0f;
    const D3D12_RESOURCE_STATES final_state = !desc.render_target ? D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE
                                              : depth             ? D3D12_RESOURCE_STATE_DEPTH_WRITE
                                                                  : D3D12_RESOURCE_STATE_RENDER_TARGET;
    // With data to upload the texture starts as a copy destination, so the copies need no barrier
    // first; otherwise it starts in the state of its first use.
    const D3D12_RESOURCE_STATES initial_state = initial.empty() ? final_state : D3D12_RESOURCE_STATE_COPY_DEST;
    D3D12_HEAP_PROPERTIES hp = heap_of(D3D12_HEAP_TYPE_DEFAULT);
    HRESULT hr = core_->device->CreateCommittedResource(&hp, D3D12_HEAP_FLAG_NONE, &rd, initial_state,
                                                        desc.render_target ? &clear : nullptr,
                                                        IID_PPV_ARGS(&t->resource));
    if (FAILED(hr)) {
        check(hr, "CreateCommittedResource (texture)");
        return nullptr;
    }
    t->state = initial_state;
    t->target_format = format12(f.target_view);

    t->srv = core_->srv.indices.alloc();
    if (t->srv == d3d::no_index) return nullptr;
    D3D12_SHADER_RESOURCE_VIEW_DESC sv{};
    sv.Format = format12(f.shader_view);
    sv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    if (desc.kind == TextureKind::array2d) {
        sv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
        sv.Texture2DArray.MipLevels = mips;
        sv.Texture2DArray.ArraySize = layers;
    } else if (desc.kind == TextureKind::cube) {
        sv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBE;
        sv.TextureCube.MipLevels = mips;
    } else if (samples >= 2) {
        sv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DMS;
    } else {
        sv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
        sv.Texture2D.MipLevels = mips;
    }
    core_->device->CreateShaderResourceView(t->resource.Get(), &sv, core_->srv.at(t->srv));

    // One view per layer, in order, so a TargetRef's layer is a direct index into rtvs or dsvs.
    // Array layers and cube faces are both reached as single slices of a 2D array; a plain texture
    // takes the simple or the multisampled form.
    if (desc.render_target) {
        for (UINT l = 0; l < layers; ++l) {
            const bool slice = desc.kind != TextureKind::tex2d;
            if (depth) {
                uint32_t i = core_->dsv.indices.alloc();
                if (i == d3d::no_index) return nullptr;
                t->dsvs.push_back(i);
                D3D12_DEPTH_STENCIL_VIEW_DESC dv{};
                dv.Format = format12(f.target_view);
                if (slice) {
                    dv.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2DARRAY;
                    dv.Texture2DArray.FirstArraySlice = l;
                    dv.Texture2DArray.ArraySize = 1;
                } else {
                    dv.ViewDimension = samples >= 2 ? D3D12_DSV_DIMENSION_TEXTURE2DMS : D3D12_DSV_DIMENSION_TEXTURE2D;
                }
                core_->device->CreateDepthStencilView(t->resource.Get(), &dv, core_->dsv.at(i));
            } else {
                uint32_t i = core_->rtv.indices.alloc();
                if (i == d3d::no_index) return nullptr;
                t->rtvs.push_back(i);
                D3D12_RENDER_TARGET_VIEW_DESC rv{};
                rv.Format = format12(f.target_view);
                if (slice) {
                    rv.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DARRAY;
                    rv.Texture2DArray.FirstArraySlice = l;
                    rv.Texture2DArray.ArraySize = 1;
                } else {
                    rv.ViewDimension = samples >= 2 ? D3D12_RTV_DIMENSION_TEXTURE2DMS : D3D12_RTV_DIMENSION_TEXTURE2D;
                }
                core_->device->CreateRenderTargetView(t->resource.Get(), &rv, core_->rtv.at(i));
            }
        }
    }
    if (initial.empty()) return t;

    const UINT count = UINT(initial.size());
    std::vector<D3D12_PLACED_SUBRESOURCE_FOOTPRINT> fps(count);
    std::vector<UINT> rows(count);
    std::vector<UINT64> row_sizes(count);
    UINT64 total = 0;
    // Gives the place of each subresource in one staging buffer, with its row count and unpadded
    // row size. For block-compressed formats a row here is a row of blocks, so the copy loop works
    // for them without a special case.
    core_->device->GetCopyableFootprints(&rd, 0, count, 0, fps.data(), rows.data(), row_sizes.data(), &total);
    auto staging = committed_buffer(D3D12_HEAP_TYPE_UPLOAD, total, D3D12_RESOURCE_STATE_GENERIC_READ);
    uint8_t* p = nullptr;
    if (!staging || FAILED(staging->Map(0, nullptr, reinterpret_cast<void**>(&p)))) return nullptr;
    for (UINT i = 0; i < count; ++i) {
        // Entries are layer by layer: entry (mip m, layer l) is subresource m + l * mips.
        const SubresourceData& s = initial[i];
        const uint64_t row_pitch = s.row_pitch ? s.row_pitch : row_sizes[i];  // 0: packed rows
        // Source and destination advance by their own pitches. A packed row of 400 bytes goes into
        // a slot of 512: 400 bytes are copied, the source moves on by 400 and the staging pointer
        // by 512. The smaller size is used so that a short source row is not read past its end.
        const size_t n = size_t(std::min<uint64_t>(row_pitch, row_sizes[i]));
        for (UINT r = 0; r < rows[i]; ++r)
            std::memcpy(p + fps[i].Offset + uint64_t(r) * fps[i].Footprint.RowPitch,
                        static_cast<const uint8_t*>(s.data) + uint64_t(r) * row_pitch, n);
    }
    staging->Unmap(0, nullptr);
    for (UINT i = 0; i < count; ++i) {
        D3D12_TEXTURE_COPY_LOCATION dst{}, src{};
        dst.pResource = t->resource.Get();
        dst.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        dst.SubresourceIndex = i;
        src.pResource = staging.Get();
        src.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        src.PlacedFootprint = fps[i];
        list_->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
    }
    // Only queued; the next submit_barriers sends it, which happens before a draw can read the
    // texture.
    transition(t->resource, t->state, final_state);
    // The copy has been recorded but not run, so the staging buffer must live until the fence
    // passes.
    core_->releases.defer(Com12<IUnknown>(staging), -1);
    staging_bytes_ += total;
    // Staging buffers pile up until a fence releases them. Beyond 256 MiB the work is submitted
    // and waited for, which bounds the memory used by a long load that has no presents. A create
    // call can thus submit the list.
    if (staging_bytes_ > 268435456) flush();
    return t;
}

// Replaces the first mip of the first layer of a texture made as dynamic, and silently ignores
// other calls. The data goes through upload memory and a recorded copy, so draws recorded earlier
// still see the old picture.
void Device12::update_texture(Texture& texture, const void* pixels, uint32_t row_pitch) {
    auto& t = static_cast<Texture12&>(texture);
    if (!t.resource || !t.desc.dynamic || !pixels || !list_open_) return;
    D3D12_RESOURCE_DESC rd = t.resource->GetDesc();
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT fp{};
    UINT rows = 0;
    UINT64 row_size = 0, total = 0;
    core_->device->GetCopyableFootprints(&rd, 0, 1, 0, &fp, &rows, &row_size, &total);
    // Texture data in a buffer has to start at a multiple of 512 bytes.
    UploadSpan span = alloc_upload(total, 512);
    if (!span.cpu) return;
    const uint64_t pitch = row_pitch ? row_pitch : row_size;  // 0: packed rows
    for (UINT r = 0; r < rows; ++r)
        std::memcpy(span.cpu + uint64_t(r) * fp.Footprint.RowPitch,
                    static_cast<const uint8_t*>(pixels) + uint64_t(r) * pitch, size_t(std::min(row_size, pitch)));
    // The footprint was computed for offset 0; the data really starts where the span lies inside
    // its buffer.
    fp.Offset = span.offset;
    transition(t.resource, t.state, D3D12_RESOURCE_STATE_COPY_DEST);
    submit_barriers();
    D3D12_TEXTURE_COPY_LOCATION dst{}, src{};
    dst.pResource = t.resource.Get();
    dst.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    src.pResource = span.resource;
    src.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    src.PlacedFootprint = fp;
    list_->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
    transition(t.resource, t.state, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
}

// A dynamic buffer is just a CPU copy here, zero-filled without data, and reaches the card when it
// is used. A static one gets memory on the card and, if there is data, a recorded copy through a
// staging buffer. Null means the list was closed or memory could not be had.
std::shared_ptr<Buffer> Device12::create_buffer(BufferKind kind, const void* data, uint64_t size, bool dynamic) {
    if (!core_ || !core_->device || !list_open_) return nullptr;
    auto b = std::make_shared<Buffer12>();
    b->core = core_;
    b->kind = kind;
    b->size = size;
    b->dynamic = dynamic;
    if (dynamic) {
        b->cpu.assign(size_t(size), 0);
        if (data) std::memcpy(b->cpu.data(), data, size_t(size));
        return b;
    }
    // Rounded to whole blocks of 256 bytes so that a constant buffer view stays inside the
    // resource: 100 bytes become 256. Size 0 still gives a width of 1.
    uint64_t width = std::max<uint64_t>(d3d::round_up(size, 256), 1);
    D3D12_HEAP_PROPERTIES hp = heap_of(D3D12_HEAP_TYPE_DEFAULT);
    D3D12_RESOURCE_DESC rd = buffer_desc(width);
    HRESULT hr = core_->device->CreateCommittedResource(&hp, D3D12_HEAP_FLAG_NONE, &rd, D3D12_RESOURCE_STATE_COMMON,
                                                        nullptr, IID_PPV_ARGS(&b->resource));
    if (FAILED(hr)) {
        check(hr, "CreateCommittedResource (buffer)");
        return nullptr;
    }
    b->state = D3D12_RESOURCE_STATE_COMMON;
    if (data) {
        auto staging = committed_buffer(D3D12_HEAP_TYPE_UPLOAD, width, D3D12_RESOURCE_STATE_GENERIC_READ);
        void* p = nullptr;
        if (!staging || FAILED(staging->Map(0, nullptr, &p))) return nullptr;
        std::memcpy(p, data, size_t(size));
        staging->Unmap(0, nullptr);
        transition(b->resource, b->state, D3D12_RESOURCE_STATE_COPY_DEST);
        submit_barriers();
        // Copies the caller's size and not the rounded width; the bytes behind it were never
        // written.
        list_->CopyBufferRegion(b->resource.Get(), 0, staging.Get(), 0, size);
        core_->releases.defer(Com12<IUnknown>(staging), -1);
        staging_bytes_ += width;
    }
    transition(b->resource, b->state, D3D12_RESOURCE_STATE_GENERIC_READ);
    if (staging_bytes_ > 268435456) flush();
    return b;
}

// Writes at most the buffer's size, from its start; with fewer bytes the rest keeps its old
// contents. A dynamic buffer is copied whole into a fresh piece of upload memory each time, so
// draws recorded before the update still read the earlier values, and several updates per frame
// work.
void Device12::update_buffer(Buffer& buffer, const void* data, uint64_t bytes) {
    auto& b = static_cast<Buffer12&>(buffer);
    if (!data || !list_open_) return;
    const uint64_t n = std::min(b.size, bytes);
    if (b.dynamic) {
        std::memcpy(b.cpu.data(), data, size_t(n));
        UploadSpan span = alloc_upload(d3d::round_up(b.size, 256), 256);
        if (!span.cpu) return;
        std::memcpy(span.cpu, b.cpu.data(), b.cpu.size());
        b.gpu_address = span.gpu;
        b.upload_stamp = upload_epoch_;
        return;
    }
    if (!b.resource) return;
    UploadSpan span = alloc_upload(d3d::round_up(n, 256), 256);
    if (!span.cpu) return;
    std::memcpy(span.cpu, data, size_t(n));
    // The copy runs in list order between the draws around it, and the barriers on both sides make
    // the card finish reading before it writes.
    transition(b.resource, b.state, D3D12_RESOURCE_STATE_COPY_DEST);
    submit_barriers();
    list_->CopyBufferRegion(b.resource.Get(), 0, span.resource, span.offset, n);
    transition(b.resource, b.state, D3D12_RESOURCE_STATE_GENERIC_READ);
}

// Steps down from the requested count until the card accepts one for this format; a count is
// supported when it has at least one quality level. The target format is asked because that is
// what gets drawn to. Without a device the answer is 1.
int32_t Device12::max_samples(TextureFormat format, int32_t requested) {
    if (!core_ || !core_->device) return 1;
    const DXGI_FORMAT f = format12(d3d::dxgi_formats(format).target_view);
    return d3d::step_samples(requested, [&](int32_t n) {
        D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS q{};
        q.Format = f;
        q.SampleCount = UINT(n);
        return SUCCEEDED(core_->device->CheckFeatureSupport(D3D12_FEATURE_MULTISAMPLE_QUALITY_LEVELS, &q, sizeof q)) &&
               q.NumQualityLevels > 0;
    });
}

// ---- Programs and states ------------------------------------------------------------------

std::shared_ptr<Program> Device12::create_program(const ShaderBundle& bundle, const char* vertex_entry,
                                                  const char* pixel_entry, std::span<const VertexAttrib> attributes,
                                                  std::string* error) {
    // Looks an entry point up by name. An entry without code counts as missing, so the caller gets
    // the error text below instead of a pipeline failure at the first draw.
    auto find = [&](const char* name) -> const DxilEntry* {
        for (uint64_t i = 0; i < bundle.dxbc_count; ++i)
            if (bundle.dxbc[i].name && std::strcmp(bundle.dxbc[i].name, name) == 0)
                // An entry the generator's compiler refused is listed without code.
                return bundle.dxbc[i].data && bundle.dxbc[i].size ? &bundle.dxbc[i] : nullptr;
        return nullptr;
    };
    const DxilEntry* vs = find(vertex_entry);
    const DxilEntry* ps = find(pixel_entry);
    if (!vs || !ps) {
        std::string text = std::string("no compiled shader for ") + (bundle.name ? bundle.name : "?") + " " +
                           vertex_entry + "/" + pixel_entry + " (Tools/shaders_gen)";
        log::print(log::error, "Shader %s", text.c_str());
        if (error) *error = text;
        return nullptr;
    }
    auto p = std::make_shared<Program12>();
    p->id = next_id();
    // The byte code is copied because pipelines are built later, in bind_pipeline, when the bundle
    // need not exist any more.
    p->vertex_shader.assign(vs->data, vs->data + vs->size);
    p->pixel_shader.assign(ps->data, ps->data + ps->size);
    for (const VertexAttrib& a : attributes) {
        D3D12_INPUT_ELEMENT_DESC e{};
        // D3D12 takes the name as a plain pointer and the layout is read again for each new
        // pipeline, so the string must live as long as the program.
        e.SemanticName = d3d::semantic_name(uint8_t(a.semantic));
        e.SemanticIndex = a.semantic_index;
        e.Format = format12(d3d::vertex_format(uint8_t(a.format)));
        e.AlignedByteOffset = a.offset;
        e.InputSlotClass = D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA;
        p->input_layout.push_back(e);
    }
    return p;
}

// Equal descriptions share one object, found by a linear search, so a state can be asked for anew
// each frame. The cache owns the object through a unique_ptr, so the returned pointer holds while
// the cache grows and ends with shutdown. The id becomes part of the pipeline key.
BlendState* Device12::create_blend_state(const BlendDesc& desc) {
    for (auto& [d, s] : blend_cache_)
        if (d == desc) return s.get();
    auto s = std::make_unique<Blend12>();
    s->id = next_id();
    d3d::fill_blend(s->desc, desc);
    // A zeroed logic operation would mean D3D12_LOGIC_OP_CLEAR, so the neutral value is written
    // for each target.
    for (D3D12_RENDER_TARGET_BLEND_DESC& t : s->desc.RenderTarget) t.LogicOp = D3D12_LOGIC_OP_NOOP;
    blend_cache_.emplace_back(desc, std::move(s));
    return blend_cache_.back().second.get();
}

RasterState* Device12::create_raster_state(const RasterDesc& desc) {
    for (auto& [d, s] : raster_cache_)
        if (d == desc) return s.get();
    auto s = std::make_unique<Raster12>();
    s->id = next_id();
    d3d::fill_raster(s->desc, desc);
    raster_cache_.emplace_back(desc, std::move(s));
    return raster_cache_.back().second.get();
}

DepthState* Device12::create_depth_state(const DepthDesc& desc) {
    for (auto& [d, s] : depth_cache_)
        if (d == desc) return s.get();
    auto s = std::make_unique<Depth12>();
    s->id = next_id();
    d3d::fill_depth(s->desc, desc);
    depth_cache_.emplace_back(desc, std::move(s));
    return depth_cache_.back().second.get();
}

// Cached like the other states, but its id goes into the sampler table key. The descriptor itself
// is written by bind_pipeline when a new combination of eight samplers first appears.
Sampler* Device12::create_sampler(const SamplerDesc& desc) {
    for (auto& [d, s] : sampler_cache_)
        if (d == desc) return s.get();
    auto s = std::make_unique<Sampler12>();
    s->id = next_id();
    d3d::fill_sampler(s->desc, desc, d3d::filter12(desc));
    sampler_cache_.emplace_back(desc, std::move(s));
    return sampler_cache_.back().second.get();
}

// ---- Draw state ---------------------------------------------------------------------------

void Device12::set_targets(std::span<const TargetRef> colours, TargetRef depth) {
    // Stores up to four colour targets and drops the rest; the list hears of them at the next
    // draw. A texture that becomes a target is taken out of the texture slots, because it cannot
    // be in the target state and the shader-read state at once.
    for (TargetRef& t : colour_targets) t = {};
    const size_t n = std::min<size_t>(colours.size(), 4);
    for (size_t i = 0; i < n; ++i) colour_targets[i] = colours[i];
    colour_target_count = int32_t(n);
    depth_target = depth;
    targets_bound_ = false;
    for (Texture12*& t : textures_) {
        bool target = t && t == depth.texture;
        for (size_t i = 0; i < n; ++i) target = target || (t && t == colours[i].texture);
        if (target) {
            t = nullptr;
            texture_key_applied_ = false;
        }
    }
}

void Device12::set_viewport(const Viewport& v) {
    viewport = v;
    // Applied at the next draw, so several changes in a row cost one command.
    viewport_applied_ = false;
}

// Clears at once, whether or not the target is bound. The barrier has to be on the list first,
// since the clear needs the target state. A reference without a matching view is ignored.
void Device12::clear_colour(TargetRef target, const float rgba[4]) {
    if (!has_rtv(target) || !list_open_) return;
    Texture12* t = as12(target.texture);
    transition(t->resource, t->state, D3D12_RESOURCE_STATE_RENDER_TARGET);
    submit_barriers();
    list_->ClearRenderTargetView(core_->rtv.at(t->rtvs[size_t(target.layer)]), rgba, 0, nullptr);
}

void Device12::clear_depth(TargetRef target, float depth) {
    if (!has_dsv(target) || !list_open_) return;
    Texture12* t = as12(target.texture);
    transition(t->resource, t->state, D3D12_RESOURCE_STATE_DEPTH_WRITE);
    submit_barriers();
    D3D12_CLEAR_FLAGS flags = D3D12_CLEAR_FLAG_DEPTH;
    // Only this format has its stencil part cleared along with depth, to 0.
    if (t->desc.format == TextureFormat::d24s8) flags |= D3D12_CLEAR_FLAG_STENCIL;
    list_->ClearDepthStencilView(core_->dsv.at(t->dsvs[size_t(target.layer)]), flags, depth, 0, 0, nullptr);
}

void Device12::set_constants(uint32_t slot, Buffer* buffer) {
    // A slot that admit() refuses is ignored, and what was bound before stays. The pointer is
    // stored without ownership, so the buffer must live through the draws that use it.
    if (!dropped_bindings.admit(SlotKind::constants, slot, kind())) return;
    constants_[slot] = static_cast<Buffer12*>(buffer);
}

void Device12::set_texture(uint32_t slot, Texture* texture) {
    if (!dropped_bindings.admit(SlotKind::texture, slot, kind())) return;
    Texture12* t = as12(texture);
    // A bound target cannot be read as well: the slot reads as empty.
    if (t) {
        for (int32_t i = 0; i < colour_target_count; ++i)
            if (colour_targets[i].texture == t) t = nullptr;
        if (depth_target.texture == texture) t = nullptr;
    }
    textures_[slot] = t;
}

void Device12::set_sampler(uint32_t slot, Sampler* sampler) {
    if (!dropped_bindings.admit(SlotKind::sampler, slot, kind())) return;
    samplers_[slot] = static_cast<Sampler12*>(sampler);
}

void Device12::set_vertex_buffer(Buffer* buffer, uint32_t stride) {
    vertex_buffer_ = static_cast<Buffer12*>(buffer);
    stride_ = stride;
}

void Device12::set_index_buffer(Buffer* buffer) { index_buffer_ = static_cast<Buffer12*>(buffer); }

// Puts the targets into their writable states and binds them if the list does not have them yet.
// The states are looked at even when the targets are already bound, because a resolve or
// prepare_for_sampling in between may have changed them.
void Device12::transition_targets() {
    for (int32_t i = 0; i < colour_target_count; ++i) {
        Texture12* t = as12(colour_targets[i].texture);
        if (t) transition(t->resource, t->state, D3D12_RESOURCE_STATE_RENDER_TARGET);
    }
    if (Texture12* d = as12(depth_target.texture)) transition(d->resource, d->state, D3D12_RESOURCE_STATE_DEPTH_WRITE);
    if (targets_bound_) return;
    D3D12_CPU_DESCRIPTOR_HANDLE rtvs[4];
    UINT n = 0;
    for (int32_t i = 0; i < colour_target_count; ++i)
        if (has_rtv(colour_targets[i]))
            rtvs[n++] = core_->rtv.at(as12(colour_targets[i].texture)->rtvs[size_t(colour_targets[i].layer)]);
    D3D12_CPU_DESCRIPTOR_HANDLE dsv{};
    const bool with_depth = has_dsv(depth_target);
    if (with_depth) dsv = core_->dsv.at(as12(depth_target.texture)->dsvs[size_t(depth_target.layer)]);
    submit_barriers();
    list_->OMSetRenderTargets(n, n ? rtvs : nullptr, FALSE, with_depth ? &dsv : nullptr);
    targets_bound_ = true;
}

bool Device12::bind_pipeline(Topology topology) {
    // Brings the list in line with the stored state before a draw, sending just what differs from
    // the last one. It returns false when the pipeline could not be made or the device was lost.
    // Running out of tables flushes the list and starts this function again from the top, since
    // the reopened list has no state.
    for (Texture12* t : textures_)
        if (t && t->resource) transition(t->resource, t->state, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    transition_targets();
    submit_barriers();
    if (!root_set_) {
        // The heaps first: tables are only valid against the heaps set on the list.
        ID3D12DescriptorHeap* heaps[] = {core_->gpu_srv.Get(), core_->gpu_samplers.Get()};
        list_->SetDescriptorHeaps(2, heaps);
        list_->SetGraphicsRootSignature(root_.Get());
        root_set_ = true;
    }
    if (!viewport_applied_) {
        D3D12_VIEWPORT vp{viewport.x, viewport.y, viewport.width, viewport.height, 0.0f, 1.0f};
        list_->RSSetViewports(1, &vp);
        // The scissor test cannot be switched off in D3D12, so a rectangle matching the viewport
        // is set. Negative corners are cut to 0: x = -10 with width 100 gives 0 to 90.
        D3D12_RECT sc{LONG(std::max(viewport.x, 0.0f)), LONG(std::max(viewport.y, 0.0f)),
                      LONG(viewport.x + viewport.width), LONG(viewport.y + viewport.height)};
        list_->RSSetScissorRects(1, &sc);
        viewport_applied_ = true;
    }

    // Holds what a pipeline state depends on here: program, three fixed states, line or triangle,
    // target formats and sample count. A new field in the pipeline description that can vary has
    // to enter the key too, or draws would share a wrong pipeline.
    d3d::PipelineKey key;
    key.program = program_->id;
    key.blend = blend_->id;
    key.raster = raster_->id;
    key.depth = depth_state_->id;
    key.line = d3d::line_topology(topology);
    uint32_t samples = 1;
    for (int32_t i = 0; i < colour_target_count; ++i) {
        if (!has_rtv(colour_targets[i])) continue;
        Texture12* t = as12(colour_targets[i].texture);
        key.colour_formats[key.colour_count++] = uint32_t(t->target_format);
        samples = uint32_t(std::max(t->desc.samples, 1));
    }
    if (has_dsv(depth_target)) {
        Texture12* d = as12(depth_target.texture);
        key.has_depth = 1;
        key.depth_format = uint32_t(d->target_format);
        // The depth target's sample count replaces that of the colour targets, which have to match
        // it anyway.
        samples = uint32_t(std::max(d->desc.samples, 1));
    }
    key.samples = uint8_t(samples);
    auto it = pipelines_.find(key);
    if (it == pipelines_.end()) {
        D3D12_GRAPHICS_PIPELINE_STATE_DESC pd{};
        pd.pRootSignature = root_.Get();
        pd.VS = {program_->vertex_shader.data(), program_->vertex_shader.size()};
        pd.PS = {program_->pixel_shader.data(), program_->pixel_shader.size()};
        pd.BlendState = blend_->desc;
        pd.SampleMask = 0xFFFFFFFF;
        pd.RasterizerState = raster_->desc;
        pd.DepthStencilState = depth_state_->desc;
        // Without a depth view the test and the writes are turned off, whatever the depth state
        // asks for.
        if (!key.has_depth) {
            pd.DepthStencilState.DepthEnable = FALSE;
            pd.DepthStencilState.DepthWriteMask = D3D12_DEPTH_WRITE_MASK_ZERO;
        }
        pd.InputLayout = {program_->input_layout.data(), UINT(program_->input_layout.size())};
        pd.PrimitiveTopologyType = key.line ? D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE : D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
        pd.NumRenderTargets = key.colour_count;
        for (int i = 0; i < 4; ++i) pd.RTVFormats[i] = format12(key.colour_formats[i]);
        pd.DSVFormat = format12(key.depth_format);
        pd.SampleDesc.Count = samples;
        Com12<ID3D12PipelineState> state;
        HRESULT hr = core_->device->CreateGraphicsPipelineState(&pd, IID_PPV_ARGS(&state));
        // A failed pipeline is stored as a null entry, so the costly creation is not repeated and
        // draws with this key are skipped. The counter limits this message to eight.
        if (FAILED(hr)) {
            if (pipeline_failures_++ < 8)
                log::print(log::error, "D3D12: a pipeline state could not be made (0x%08x)", unsigned(hr));
            check(hr, "CreateGraphicsPipelineState");
        }
        it = pipelines_.emplace(key, state).first;
    }
    if (it->second.Get() != current_pipeline_) {
        if (it->second) list_->SetPipelineState(it->second.Get());
        current_pipeline_ = it->second.Get();
    }
    if (!current_pipeline_) return false;

    for (UINT i = 0; i < 4; ++i) {
        // Zeros are bound for an empty slot and also when an upload failed, so a shader never
        // reads from address 0. An updated dynamic buffer has a new address, so comparing
        // addresses is enough to notice changed contents.
        uint64_t a = constants_[i] ? buffer_address(constants_[i]) : zero_cb_->GetGPUVirtualAddress();
        if (a == 0) a = zero_cb_->GetGPUVirtualAddress();
        if (a != applied_cb_[i]) {
            list_->SetGraphicsRootConstantBufferView(i, a);
            applied_cb_[i] = a;
        }
    }

    d3d::TextureTableKey tkey;
    // Ids and not pointers form the key, because a new texture can get the address of a destroyed
    // one and would then match an old table. Empty slots count as 0.
    for (size_t i = 0; i < 16; ++i) tkey.ids[i] = textures_[i] ? textures_[i]->id : 0;
    if (!texture_key_applied_ || !(tkey == applied_texture_key_)) {
        uint32_t first = 0;
        d3d::TextureTables::Found found = texture_tables_.find(tkey, slot_, first);
        if (found == d3d::TextureTables::Found::full) {
            log::print(log::warn, "D3D12: a frame used every texture table; waiting for the card to start over");
            // flush waits for the card and begin_commands empties the tables, so the repeated call
            // finds room.
            flush();
            if (lost) return false;
            return bind_pipeline(topology);
        }
        if (found == d3d::TextureTables::Found::fresh) {
            D3D12_CPU_DESCRIPTOR_HANDLE sources[16];
            UINT ones[16];
            for (size_t i = 0; i < 16; ++i) {
                Texture12* t = textures_[i];
                sources[i] = core_->srv.at(t && t->srv != d3d::no_index ? t->srv : null_view_);
                ones[i] = 1;
            }
            // One destination run of 16 descriptors is filled from 16 separate runs of one, since
            // the source views lie scattered over the CPU heap.
            D3D12_CPU_DESCRIPTOR_HANDLE dst = core_->gpu_srv_cpu(first);
            UINT sixteen = 16;
            core_->device->CopyDescriptors(1, &dst, &sixteen, 16, sources, ones,
                                           D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
        }
        list_->SetGraphicsRootDescriptorTable(4, core_->gpu_srv_gpu(first));
        applied_texture_key_ = tkey;
        texture_key_applied_ = true;
    }

    d3d::SamplerTableKey skey;
    for (size_t i = 0; i < 8; ++i) skey.ids[i] = samplers_[i] ? samplers_[i]->id : 0;
    if (!sampler_key_applied_ || !(skey == applied_sampler_key_)) {
        uint32_t first = 0;
        d3d::SamplerTables::Found found = sampler_tables_.find(skey, first);
        if (found == d3d::SamplerTables::Found::full) {
            // Sampler tables are kept from frame to frame and cleared only here. Earlier frames
            // may still use them, so the wait has to come before start_over.
            flush();
            if (lost) return false;
            sampler_tables_.start_over();
            return bind_pipeline(topology);
        }
        if (found == d3d::SamplerTables::Found::fresh) {
            for (uint32_t i = 0; i < 8; ++i) {
                D3D12_SAMPLER_DESC sd{};
                if (samplers_[i]) {
                    sd = samplers_[i]->desc;
                } else {
                    // An empty sampler slot gets linear filtering with clamped edges and the full
                    // mip range. A zeroed description would not do, as its address modes are not
                    // valid values.
                    sd.Filter = D3D12_FILTER_MIN_MAG_MIP_LINEAR;
                    sd.AddressU = sd.AddressV = sd.AddressW = D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
                    sd.MaxAnisotropy = 1;
                    sd.MaxLOD = std::numeric_limits<float>::max();
                }
                core_->device->CreateSampler(&sd, core_->sampler_cpu(first + i));
            }
        }
        list_->SetGraphicsRootDescriptorTable(5, core_->sampler_gpu(first));
        applied_sampler_key_ = skey;
        sampler_key_applied_ = true;
    }

    D3D12_VERTEX_BUFFER_VIEW vb{};
    if (vertex_buffer_) {
        vb.BufferLocation = buffer_address(vertex_buffer_);
        vb.SizeInBytes = UINT(vertex_buffer_->size);
        vb.StrideInBytes = stride_;
    }
    // The view is compared as raw bytes: an address and two 32-bit numbers, with no padding
    // between them. An all-zero record means no vertex buffer, which is also how a fresh list
    // starts.
    if (std::memcmp(&vb, &applied_vb_, sizeof vb) != 0) {
        list_->IASetVertexBuffers(0, vertex_buffer_ ? 1 : 0, vertex_buffer_ ? &vb : nullptr);
        applied_vb_ = vb;
    }
    const uint32_t topo = d3d::primitive_topology(uint8_t(topology));
    if (topo != applied_topology_) {
        list_->IASetPrimitiveTopology(D3D12_PRIMITIVE_TOPOLOGY(topo));
        applied_topology_ = topo;
    }
    return true;
}

// Does nothing unless a program and the blend, raster and depth states are set. Textures,
// constants, samplers and the vertex buffer may be missing, as bind_pipeline fills in for them.
void Device12::draw(Topology topology, uint32_t vertex_count, uint32_t first_vertex) {
    if (!program_ || !blend_ || !raster_ || !depth_state_ || lost || !list_open_) return;
    if (!bind_pipeline(topology)) return;
    list_->DrawInstanced(vertex_count, 1, first_vertex, 0);
}

void Device12::draw_indexed(Topology topology, uint32_t index_count, uint32_t first_index) {
    if (!program_ || !blend_ || !raster_ || !depth_state_ || !index_buffer_ || lost || !list_open_) return;
    if (!bind_pipeline(topology)) return;
    D3D12_INDEX_BUFFER_VIEW ib{};
    // Asked for after bind_pipeline on purpose: that call may flush and start a new upload epoch,
    // and an address taken earlier for a dynamic buffer would then point into reused memory.
    // Indices are always 32 bits wide.
    ib.BufferLocation = buffer_address(index_buffer_);
    ib.SizeInBytes = UINT(index_buffer_->size);
    ib.Format = DXGI_FORMAT_R32_UINT;
    if (std::memcmp(&ib, &applied_ib_, sizeof ib) != 0) {
        list_->IASetIndexBuffer(&ib);
        applied_ib_ = ib;
    }
    list_->DrawIndexedInstanced(index_count, 1, first_index, 0, 0);
}

// Averages a multisampled texture into a plain one, for the first mip and layer. Both are left in
// their resolve states; the next draw or clear that uses them moves them on.
void Device12::resolve(Texture& destination, Texture& source) {
    auto& d = static_cast<Texture12&>(destination);
    auto& s = static_cast<Texture12&>(source);
    if (!d.resource || !s.resource || !list_open_) return;
    transition(s.resource, s.state, D3D12_RESOURCE_STATE_RESOLVE_SOURCE);
    transition(d.resource, d.state, D3D12_RESOURCE_STATE_RESOLVE_DEST);
    submit_barriers();
    // A resolve needs a fully typed format, which the shader view format provides.
    list_->ResolveSubresource(d.resource.Get(), 0, s.resource.Get(), 0,
                              format12(d3d::dxgi_formats(s.desc.format).shader_view));
}

// Moves a texture to the readable state ahead of code that binds it without going through
// set_texture, and so without the transitions in bind_pipeline.
void Device12::prepare_for_sampling(Texture& texture) {
    auto& t = static_cast<Texture12&>(texture);
    transition(t.resource, t.state, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    submit_barriers();
}

// ---- The UI library ----------------------------------------------------------------------

#ifdef LKV_HAVE_IMGUI
// The font atlas takes one UI slot of the shader-visible heap, given back through the fenced
// release list when the back end stops.
bool Device12::ui_init() {
    if (ui_started_) return true;
    if (!core_ || !core_->device) return false;
    blur_.reset();
    ui_font_slot_ = core_->alloc_ui_descriptor();
    if (ui_font_slot_ == d3d::no_index) return false;
    // The 2 is the number of frames in flight and has to match the two slots, because ImGui keeps
    // a set of vertex and index buffers for each.
    ui_started_ = ImGui_ImplDX12_Init(core_->device.Get(), 2, DXGI_FORMAT_R8G8B8A8_UNORM, core_->gpu_srv.Get(),
                                      core_->gpu_srv_cpu(ui_font_slot_), core_->gpu_srv_gpu(ui_font_slot_));
    if (!ui_started_) {
        // Goes through the release list with no object attached, just to give the slot back.
        core_->releases.defer(Com12<IUnknown>(), int32_t(ui_font_slot_));
        ui_font_slot_ = d3d::no_index;
    }
    return ui_started_;
}

// Finishes the recorded work first, then removes the blur hook before the objects it uses, and
// stops the ImGui back end last. ui_init can start it again afterwards.
void Device12::ui_shutdown() {
    if (!ui_started_) return;
    flush();
    if (blur_) {
        Tessel::SetBlurHook(nullptr, nullptr);
        // Frames may still read them: the fenced list, which the device's shutdown drains.
        Tessel::release_blur_objects(*blur_, core_.get());
        blur_.reset();
    }
    ImGui_ImplDX12_Shutdown();
    core_->releases.defer(Com12<IUnknown>(), int32_t(ui_font_slot_));
    ui_font_slot_ = d3d::no_index;
    ui_started_ = false;
}

// Can be called again, in which case it reuses the same holder. After a failure the holder stays,
// and ui_shutdown releases whatever was made.
bool Device12::ui_make_blur() {
    if (!ui_started_ || lost) return false;
    if (!blur_) blur_ = std::make_unique<Tessel::BlurResources>();
    std::string error;
    if (Tessel::create_blur_objects(*blur_, core_->device.Get(), DXGI_FORMAT_R8G8B8A8_UNORM, error)) return true;
    log::print(log::error, "D3D12: the UI blur was not made: %s", error.c_str());
    return false;
}

void Device12::ui_new_frame() {
    if (ui_started_) ImGui_ImplDX12_NewFrame();
}

// Draws into the targets set at the time. ImGui binds textures from our shader-visible heap but
// does not set the heaps, so they are set here first.
void Device12::ui_render() {
    if (!ui_started_ || !list_open_ || lost) return;
    transition_targets();
    submit_barriers();
    ID3D12DescriptorHeap* heaps[] = {core_->gpu_srv.Get(), core_->gpu_samplers.Get()};
    list_->SetDescriptorHeaps(2, heaps);
    ImGui_ImplDX12_RenderDrawData(ImGui::GetDrawData(), list_.Get());
    // ImGui sets its own pipeline, root signature and buffers, so the record of applied state is
    // no longer true. The targets are not changed by it, so their flag is kept and saves a rebind.
    const bool bound = targets_bound_;
    forget_applied();
    targets_bound_ = bound;
}
#else
// Without ImGui ui_init reports false and the other UI calls do nothing, so callers need no
// conditional code.
bool Device12::ui_init() { return false; }
bool Device12::ui_make_blur() { return false; }
void Device12::ui_shutdown() {}
void Device12::ui_new_frame() {}
void Device12::ui_render() {}
#endif

// ---- Timers and memory --------------------------------------------------------------------

std::unique_ptr<TimerFrame> Device12::create_timer(int32_t marks) {
    // Makes a heap for the timestamps and a buffer the CPU can read, 8 bytes for each mark: 5
    // marks take 40 bytes. At least one query is made, since a heap cannot be empty. The timer
    // keeps a plain pointer to this device, which must therefore outlive it.
    if (!core_ || !core_->device) return nullptr;
    auto t = std::make_unique<Timer12>();
    t->device = this;
    t->marks = marks;
    const int32_t n = marks < 2 ? 1 : marks;
    D3D12_QUERY_HEAP_DESC qd{};
    qd.Type = D3D12_QUERY_HEAP_TYPE_TIMESTAMP;
    qd.Count = UINT(n);
    if (FAILED(core_->device->CreateQueryHeap(&qd, IID_PPV_ARGS(&t->heap)))) return nullptr;
    t->readback = committed_buffer(D3D12_HEAP_TYPE_READBACK, 8 * uint64_t(n), D3D12_RESOURCE_STATE_COPY_DEST);
    if (!t->readback) return nullptr;
    return t;
}

Timer12::~Timer12() {
    // Recorded queries may not have run yet: the heap and buffer wait for the fence.
    if (!device || !device->core()) return;
    device->core()->releases.defer(Com12<IUnknown>(heap), -1);
    device->core()->releases.defer(Com12<IUnknown>(readback), -1);
}

// Timestamps have no begin; EndQuery alone records the time at which the card reaches this point.
// used becomes one more than the highest index marked, so end() knows how many to copy.
void Timer12::mark(int32_t i) {
    if (i < 0 || i >= marks || !device->command_list()) return;
    device->command_list()->EndQuery(heap.Get(), D3D12_QUERY_TYPE_TIMESTAMP, UINT(i));
    used = std::max(used, i + 1);
}

void Timer12::end() {
    if (used <= 0) return;
    device->command_list()->ResolveQueryData(heap.Get(), D3D12_QUERY_TYPE_TIMESTAMP, 0, UINT(used),
                                             readback.Get(), 0);
    resolved = used;
    // The copy belongs to the list still being recorded, so its results are ready when the next
    // fence value to be signalled has passed.
    resolve_fence = device->core()->releases.next_fence();
}

// Never waits: it returns false until the card has passed the fence, and the caller tries again
// later. Times are counted from mark 0. At 10 MHz, ticks of 1000 and 21000 give 0 and 2 ms. When
// the frequency is unknown the times are 0 and valid is set to false.
bool Timer12::read(double* ms, int32_t count, bool* valid) {
    const auto& core = device->core();
    if (resolve_fence == 0 || !core || core->fence->GetCompletedValue() < resolve_fence) return false;
    const int32_t k = std::min(resolved, count);
    void* p = nullptr;
    D3D12_RANGE range{0, SIZE_T(8) * SIZE_T(std::max(k, 0))};
    if (FAILED(readback->Map(0, &range, &p))) return false;
    const uint64_t* ticks = static_cast<const uint64_t*>(p);
    const double scale = device->timestamp_frequency() ? 1000.0 / double(device->timestamp_frequency()) : 0.0;
    for (int32_t i = 0; i < k; ++i) ms[i] = double(ticks[i] - ticks[0]) * scale;
    D3D12_RANGE none{0, 0};
    readback->Unmap(0, &none);
    if (valid) *valid = scale > 0;
    return true;
}

// Reports the use and the budget that Windows grants this process in the card's own memory. On
// false the two outputs are not written.
bool Device12::video_memory(uint64_t& usage, uint64_t& budget) {
    if (!adapter_) return false;
    Com12<IDXGIAdapter3> a3;
    DXGI_QUERY_VIDEO_MEMORY_INFO info{};
    if (FAILED(adapter_.As(&a3)) || FAILED(a3->QueryVideoMemoryInfo(0, DXGI_MEMORY_SEGMENT_GROUP_LOCAL, &info)))
        return false;
    usage = info.CurrentUsage;
    budget = info.Budget;
    return true;
}

std::unique_ptr<Device> make_device_d3d12() { return std::make_unique<Device12>(); }

// One adapter that is not software takes Direct3D 12 at feature level 11_0.
bool d3d12_available() {
    Com12<IDXGIFactory4> factory;
    if (FAILED(CreateDXGIFactory2(0, IID_PPV_ARGS(&factory)))) return false;
    // The loop ends at the first index past the last adapter, where the enumeration fails and the
    // answer is false.
    for (UINT i = 0;; ++i) {
        Com12<IDXGIAdapter1> a;
        if (FAILED(factory->EnumAdapters1(i, &a))) return false;
        DXGI_ADAPTER_DESC1 d{};
        a->GetDesc1(&d);
        if (d.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) continue;
        // With a null output pointer the call only tests whether a device could be made and
        // creates none.
        if (SUCCEEDED(D3D12CreateDevice(a.Get(), D3D_FEATURE_LEVEL_11_0, __uuidof(ID3D12Device), nullptr)))
            return true;
    }
}

}  // namespace eng
