/*
 * Draws through a Direct3D 11 immediate context on behalf of eng::Device. init() picks an adapter,
 * makes the device and, given a window, a flip-model swap chain; without one the back buffer is a
 * plain texture. A frame runs from begin_frame(), which binds and clears the default targets,
 * through the set and draw calls to present(). The bound_ fields remember what was last set so
 * that repeated calls are skipped, and must be forgotten whenever the context may have changed
 * behind them. State objects and compiled shaders are cached until shutdown().
 */
#include "Engine/Render/device_d3d11_win32.h"

#include <d3dcompiler.h>
#ifdef LKV_HAVE_IMGUI
#include <imgui.h>
#include <imgui_impl_dx11.h>
#endif

#include <algorithm>
#include <cstring>
#include <thread>

#include "Engine/Core/bc.h"
#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Engine/Render/d3d_states_win32.h"

namespace eng {
namespace {

// Highest first: the runtime takes the first level in this list that the adapter supports.
constexpr D3D_FEATURE_LEVEL kLevels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0,
                                         D3D_FEATURE_LEVEL_10_1};

DXGI_FORMAT fmt(uint32_t v) { return DXGI_FORMAT(v); }

// An unchecked cast, as are the others to this back end's classes: objects handed to this device
// must have been created by it.
Texture11* as11(Texture* t) { return static_cast<Texture11*>(t); }

// Gives null for an empty reference, a layer out of range, or a texture with no colour views, such
// as a depth texture or one made without render_target. Callers treat null as nothing to bind or
// clear. The sign test must come before the cast, which would turn -1 into a huge index.
ID3D11RenderTargetView* target_view(TargetRef r) {
    Texture11* t = as11(r.texture);
    if (!t || r.layer < 0 || size_t(r.layer) >= t->target_views.size()) return nullptr;
    return t->target_views[size_t(r.layer)].Get();
}

ID3D11DepthStencilView* depth_view(TargetRef r) {
    Texture11* t = as11(r.texture);
    if (!t || r.layer < 0 || size_t(r.layer) >= t->depth_views.size()) return nullptr;
    return t->depth_views[size_t(r.layer)].Get();
}

// Inputs and outputs of one D3DCompile call, passed by pointer to the compile thread. The result
// starts as a failure, so a job that never ran cannot pass for a success.
struct CompileJob {
    const char* source = nullptr;
    size_t length = 0;
    const char* entry = nullptr;
    const char* profile = nullptr;
    Com<ID3DBlob> code, errors;
    HRESULT result = E_FAIL;
};

void run_compile(CompileJob& job) {
    // The entry name doubles as the source name, so compiler messages are prefixed with it. No
    // macros and no include handler are passed: the source has to be self-contained.
    job.result = D3DCompile(job.source, job.length, job.entry, nullptr, nullptr, job.entry,
                            job.profile, D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &job.code, &job.errors);
}

DWORD WINAPI compile_thread(void* job) {
    run_compile(*static_cast<CompileJob*>(job));
    return 0;
}

}  // namespace

// Sets the fixed parts of both default descriptions, which can be read before init();
// create_default_targets() rewrites them with the real size.
Device11::Device11() {
    back_buffer_texture_.desc.render_target = 1;
    depth_texture_.desc.format = TextureFormat::d24s8;
    depth_texture_.desc.render_target = 1;
}

Device11::~Device11() { shutdown(); }

// Drops the objects of an earlier attempt first, so that init() can call this repeatedly with
// other adapters or flags. A named adapter has to come with D3D_DRIVER_TYPE_UNKNOWN, or the
// runtime refuses the call.
HRESULT Device11::try_create(IDXGIAdapter* adapter, D3D_DRIVER_TYPE type, UINT flags) {
    device_.Reset();
    context_.Reset();
    return D3D11CreateDevice(adapter, type, nullptr, flags, kLevels, UINT(std::size(kLevels)),
                             D3D11_SDK_VERSION, &device_, nullptr, &context_);
}

// Works down a chain of fallbacks: preferred adapter, default hardware, then WARP, with a retry
// without the debug layer in between. A null window is allowed and gives an off-screen device.
// After a false result, objects already made stay until shutdown() or the destructor releases
// them.
bool Device11::init(void* window, int32_t w, int32_t h, const DeviceOptions& options) {
    vsync = options.vsync;
    width = std::max(w, 1);
    height = std::max(h, 1);
    window_ = static_cast<HWND>(window);
    const bool warp = options.warp != 0;

    Com<IDXGIAdapter> preferred;
    // Asks DXGI for the high-performance adapter, which matters on machines with two GPUs. Where
    // IDXGIFactory6 does not exist, preferred stays null and the default hardware device is used.
    if (!warp) {
        Com<IDXGIFactory6> factory;
        if (SUCCEEDED(CreateDXGIFactory2(0, IID_PPV_ARGS(&factory)))) {
            Com<IDXGIAdapter1> first;
            if (SUCCEEDED(factory->EnumAdapterByGpuPreference(0, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE,
                                                              IID_PPV_ARGS(&first))))
                first.As(&preferred);
        }
    }
    UINT flags = D3D11_CREATE_DEVICE_BGRA_SUPPORT;
    if (options.debug) flags |= D3D11_CREATE_DEVICE_DEBUG;
    // One round over the adapters with the given flags. It is a lambda because the whole round is
    // repeated when the debug flag makes creation fail.
    auto attempt = [&](UINT f) {
        if (warp) return try_create(nullptr, D3D_DRIVER_TYPE_WARP, f);
        if (preferred) {
            HRESULT hr = try_create(preferred.Get(), D3D_DRIVER_TYPE_UNKNOWN, f);
            if (SUCCEEDED(hr)) return hr;
        }
        return try_create(nullptr, D3D_DRIVER_TYPE_HARDWARE, f);
    };
    HRESULT hr = attempt(flags);
    // A missing debug layer makes creation fail outright. The flag is also cleared from flags, so
    // that the WARP fallback and the message queue set-up below go by what was really created.
    if (FAILED(hr) && options.debug) {
        log::print(log::warn, "The D3D11 debug layer is not installed (Windows' Graphics Tools); "
                              "going on without it");
        flags = D3D11_CREATE_DEVICE_BGRA_SUPPORT;
        hr = attempt(flags);
    }
    if (FAILED(hr)) {
        // When WARP was asked for, attempt() has already tried it, so only a hardware request
        // falls back here.
        if (!warp) {
            hr = try_create(nullptr, D3D_DRIVER_TYPE_WARP, flags);
            if (SUCCEEDED(hr))
                log::print(log::warn, "No hardware Direct3D 11: using the WARP software renderer");
        }
        if (FAILED(hr)) {
            log::print(log::error, "D3D11CreateDevice failed (0x%08x)", unsigned(hr));
            return false;
        }
    } else if (warp) {
        log::print(log::info, "Using the WARP software renderer (--warp)");
    }

    if (flags & D3D11_CREATE_DEVICE_DEBUG) {
        if (SUCCEEDED(device_.As(&info_queue_))) {
            // Denied messages are never stored in the queue, so drain_messages() has only the more
            // serious ones to go through.
            D3D11_MESSAGE_SEVERITY severities[] = {D3D11_MESSAGE_SEVERITY_INFO,
                                                   D3D11_MESSAGE_SEVERITY_MESSAGE};
            D3D11_MESSAGE_ID ids[] = {D3D11_MESSAGE_ID(3146081)};
            D3D11_INFO_QUEUE_FILTER filter{};
            filter.DenyList.NumSeverities = UINT(std::size(severities));
            filter.DenyList.pSeverityList = severities;
            filter.DenyList.NumIDs = UINT(std::size(ids));
            filter.DenyList.pIDList = ids;
            info_queue_->AddStorageFilterEntries(&filter);
            log::print(log::info, "D3D11 debug layer on: its warnings and errors go to this log");
        }
    }

    // The factory is reached through the device's own adapter, not taken from the search above: a
    // swap chain must come from the factory that the device's adapter belongs to.
    Com<IDXGIDevice> dxgi_device;
    Com<IDXGIFactory2> factory;
    if (FAILED(device_.As(&dxgi_device)) || FAILED(dxgi_device->GetAdapter(&adapter_)) ||
        FAILED(adapter_->GetParent(IID_PPV_ARGS(&factory)))) {
        log::print(log::error, "D3D11: the device has no DXGI adapter");
        return false;
    }
    DXGI_ADAPTER_DESC ad{};
    adapter_->GetDesc(&ad);
    gpu_name = d3d::adapter_name(std::u16string_view(reinterpret_cast<const char16_t*>(ad.Description),
                                                     std::size(ad.Description)));
    dedicated_memory = ad.DedicatedVideoMemory;
    vendor_id = ad.VendorId;
    std::string driver = "unknown";
    LARGE_INTEGER version;
    if (SUCCEEDED(adapter_->CheckInterfaceSupport(__uuidof(IDXGIDevice), &version)))
        driver = d3d::driver_version(uint64_t(version.QuadPart));
    log::print(log::info, "GPU: %s (%s, vendor %04x device %04x), %llu MB, driver %s, feature level %x",
               gpu_name.c_str(), d3d::vendor_name(ad.VendorId), unsigned(ad.VendorId),
               unsigned(ad.DeviceId), static_cast<unsigned long long>(ad.DedicatedVideoMemory >> 20),
               driver.c_str(), unsigned(device_->GetFeatureLevel()));

    Com<IDXGIFactory5> factory5;
    BOOL allow = FALSE;
    // All three must hold: the newer factory interface, a successful query, and a yes in allow.
    // The answer is kept because creating the swap chain, resizing it and presenting with tearing
    // have to agree on it.
    tearing_ = SUCCEEDED(factory.As(&factory5)) &&
               SUCCEEDED(factory5->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &allow,
                                                       sizeof allow)) &&
               allow;

    if (window_) {
        DXGI_SWAP_CHAIN_DESC1 sd{};
        sd.Width = UINT(width);
        sd.Height = UINT(height);
        sd.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        sd.SampleDesc.Count = 1;
        sd.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        // The flip model needs at least two buffers and does not take multisampled ones, so
        // antialiased drawing goes to a separate texture that is resolved into the back buffer.
        sd.BufferCount = 2;
        sd.Scaling = DXGI_SCALING_STRETCH;
        sd.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
        sd.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
        sd.Flags = tearing_ ? DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING : 0;
        hr = factory->CreateSwapChainForHwnd(device_.Get(), window_, &sd, nullptr, nullptr,
                                             &swap_chain_);
        if (FAILED(hr)) {
            log::print(log::error, "CreateSwapChainForHwnd failed (0x%08x)", unsigned(hr));
            return false;
        }
        // Turns off DXGI's own Alt+Enter switch to full screen, which would change the window
        // without the program asking. It has to follow the swap chain's creation.
        factory->MakeWindowAssociation(window_, DXGI_MWA_NO_ALT_ENTER);
    }
    return create_default_targets();
}

// Makes the back buffer's view and a depth buffer of the same size from width and height, so these
// must be set first. init() and resize() both end here; resize() calls release_default_targets()
// beforehand. The two Texture11 members stay at the same address, so pointers to them outlive a
// resize.
bool Device11::create_default_targets() {
    Texture11& back = back_buffer_texture_;
    back.desc = TextureDesc{};
    back.desc.width = width;
    back.desc.height = height;
    back.desc.render_target = 1;
    if (swap_chain_) {
        // In Direct3D 11 buffer 0 stands for the current back buffer even as the flip model
        // rotates them, so one view serves every frame.
        if (FAILED(swap_chain_->GetBuffer(0, IID_PPV_ARGS(&back.texture)))) return false;
    } else {
        // Without a window the back buffer is an ordinary target (checks, screenshot runs).
        D3D11_TEXTURE2D_DESC td{};
        td.Width = UINT(width);
        td.Height = UINT(height);
        td.MipLevels = 1;
        td.ArraySize = 1;
        td.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        td.SampleDesc.Count = 1;
        td.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
        if (FAILED(device_->CreateTexture2D(&td, nullptr, &back.texture))) return false;
    }
    back.target_views.resize(1);
    if (FAILED(device_->CreateRenderTargetView(back.texture.Get(), nullptr, &back.target_views[0])))
        return false;

    Texture11& depth = depth_texture_;
    depth.desc = TextureDesc{};
    depth.desc.format = TextureFormat::d24s8;
    depth.desc.width = width;
    depth.desc.height = height;
    depth.desc.render_target = 1;
    D3D11_TEXTURE2D_DESC dd{};
    dd.Width = UINT(width);
    dd.Height = UINT(height);
    dd.MipLevels = 1;
    dd.ArraySize = 1;
    dd.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
    dd.SampleDesc.Count = 1;
    // Bound for depth only, with no shader view: this default buffer cannot be sampled. A depth
    // texture meant for reading comes from create_texture().
    dd.BindFlags = D3D11_BIND_DEPTH_STENCIL;
    if (FAILED(device_->CreateTexture2D(&dd, nullptr, &depth.texture))) return false;
    depth.depth_views.resize(1);
    return SUCCEEDED(device_->CreateDepthStencilView(depth.texture.Get(), nullptr, &depth.depth_views[0]));
}

// Lets go of each reference to the swap chain's buffer, including the one the context holds while
// it is bound, because ResizeBuffers fails if one is left. The public target fields are emptied
// too, so they do not describe views that are gone.
void Device11::release_default_targets() {
    if (context_) context_->OMSetRenderTargets(0, nullptr, nullptr);
    for (TargetRef& t : colour_targets) t = {};
    colour_target_count = 0;
    depth_target = {};
    back_buffer_texture_.target_views.clear();
    back_buffer_texture_.texture.Reset();
    depth_texture_.depth_views.clear();
    depth_texture_.texture.Reset();
}

// Clears only the record, not the context. Null here means "unknown", which is why the setters
// send a null through even when the record is null as well.
void Device11::forget_bindings() {
    bound_program_ = nullptr;
    bound_blend_ = nullptr;
    bound_raster_ = nullptr;
    bound_depth_ = nullptr;
    std::fill(std::begin(bound_textures_), std::end(bound_textures_), nullptr);
}

// Does nothing without a device, so it can be called again, as the destructor does. The UI goes
// first because it uses the device. The context is cleared and flushed before its release, since
// Direct3D 11 puts off destroying objects that are still bound or queued.
void Device11::shutdown() {
    if (!device_) return;
    if (ui_started_) ui_shutdown();
    release_default_targets();
    swap_chain_.Reset();
    blend_cache_.clear();
    raster_cache_.clear();
    depth_cache_.clear();
    sampler_cache_.clear();
    compile_cache_.clear();
    forget_bindings();
    if (context_) {
        context_->ClearState();
        context_->Flush();
    }
    info_queue_.Reset();
    adapter_.Reset();
    context_.Reset();
    device_.Reset();
}

// Refuses an empty size, such as a minimised window reports, and keeps the old targets then.
// Setting the size already in use costs nothing.
bool Device11::resize(int32_t w, int32_t h) {
    if (w <= 0 || h <= 0 || !device_) return false;
    if (w == width && h == height) return true;
    if (!swap_chain_) {
        release_default_targets();
        width = w;
        height = h;
        return create_default_targets();
    }
    release_default_targets();
    width = w;
    height = h;
    // 0 buffers and an unknown format mean "keep what there is". The tearing flag must be the same
    // as at creation, as it cannot be changed by a resize.
    HRESULT hr = swap_chain_->ResizeBuffers(0, UINT(w), UINT(h), DXGI_FORMAT_UNKNOWN,
                                            tearing_ ? DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING : 0);
    if (FAILED(hr)) {
        log::print(log::error, "ResizeBuffers failed (0x%08x)", unsigned(hr));
        return false;
    }
    return create_default_targets();
}

// Has to run each frame before drawing: presenting with the flip model unbinds the back buffer.
// Forgetting the bindings first makes the first setter of each kind reach the context. Depth is
// cleared to 1, the far end, and stencil to 0.
void Device11::begin_frame(const float rgba[4]) {
    if (!context_) return;
    forget_bindings();
    TargetRef back{&back_buffer_texture_, 0};
    set_targets(std::span<const TargetRef>(&back, 1), TargetRef{&depth_texture_, 0});
    if (ID3D11RenderTargetView* v = target_view(back)) context_->ClearRenderTargetView(v, rgba);
    if (ID3D11DepthStencilView* d = depth_view({&depth_texture_, 0}))
        context_->ClearDepthStencilView(d, D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 1.0f, 0);
    set_viewport({0, 0, float(width), float(height)});
}

void Device11::drain_messages() {
    d3d::drain_messages<D3D11_MESSAGE>(info_queue_.Get(), message_counts_, "D3D11", D3D11_MESSAGE_SEVERITY_ERROR);
}

// Without a swap chain there is nothing to show, and the off-screen image stays as drawn. Once
// lost is set, further calls do nothing.
void Device11::present() {
    if (!swap_chain_ || lost) return;
    // Tearing is valid only with a sync interval of 0, so vsync switches it off.
    UINT flags = (vsync == 0 && tearing_) ? DXGI_PRESENT_ALLOW_TEARING : 0;
    HRESULT hr = swap_chain_->Present(vsync, flags);
    drain_messages();
    // The code from Present only says that the device is gone; GetDeviceRemovedReason() tells why.
    // Setting lost also stops draw() and draw_indexed().
    if (hr == DXGI_ERROR_DEVICE_REMOVED || hr == DXGI_ERROR_DEVICE_RESET) {
        lost = 1;
        HRESULT reason = device_ ? device_->GetDeviceRemovedReason() : hr;
        log::print(log::error, "The graphics device was lost (Present 0x%08x, reason 0x%08x)",
                   unsigned(hr), unsigned(reason));
    }
}

// The GPU's texture cannot be mapped, so it is copied into a staging texture of the same size and
// format. Map waits until the copy is done, which stalls the GPU pipeline. With a window, call it
// before present(): a discarding swap chain leaves the buffer's contents undefined afterwards.
bool Device11::read_back(Image& out) {
    ID3D11Texture2D* back = back_buffer_texture_.texture.Get();
    if (!back) return false;
    D3D11_TEXTURE2D_DESC td;
    back->GetDesc(&td);
    td.Usage = D3D11_USAGE_STAGING;
    td.BindFlags = 0;
    td.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    td.MiscFlags = 0;
    Com<ID3D11Texture2D> staging;
    if (FAILED(device_->CreateTexture2D(&td, nullptr, &staging))) return false;
    context_->CopyResource(staging.Get(), back);
    D3D11_MAPPED_SUBRESOURCE mapped;
    if (FAILED(context_->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) return false;
    out.width = int32_t(td.Width);
    out.height = int32_t(td.Height);
    out.pixels.resize(size_t(td.Width) * td.Height * 4);
    // Copied row by row because the driver's RowPitch may be larger than width * 4. Alpha is
    // overwritten, as blending may have left other values in it.
    for (UINT y = 0; y < td.Height; ++y) {
        uint8_t* row = out.pixels.data() + size_t(y) * td.Width * 4;
        std::memcpy(row, static_cast<const uint8_t*>(mapped.pData) + size_t(y) * mapped.RowPitch,
                    size_t(td.Width) * 4);
        for (UINT x = 0; x < td.Width; ++x) row[x * 4 + 3] = 255;
    }
    context_->Unmap(staging.Get(), 0);
    return true;
}

// Gives null on refusal or when some object cannot be made, and what was built so far is released
// with t. Sizes, layers, mips and samples are read from the settled description, not from the
// caller's.
std::shared_ptr<Texture> Device11::create_texture(const TextureDesc& desc,
                                                  std::span<const SubresourceData> initial) {
    if (!device_) return nullptr;
    std::string why;
    if (!d3d::texture_within_limits(desc, why)) {
        log::print(log::error, "D3D11: a texture was refused: %s", why.c_str());
        return nullptr;
    }
    auto t = std::make_shared<Texture11>();
    t->desc = d3d::settled_desc(desc);
    const UINT layers = UINT(t->desc.layers);
    t->bytes = texture_bytes(t->desc);
    const d3d::DxgiFormats f = d3d::dxgi_formats(desc.format);
    const bool depth = d3d::is_depth(desc.format);
    const UINT samples = UINT(t->desc.samples);

    D3D11_TEXTURE2D_DESC td{};
    td.Width = UINT(t->desc.width);
    td.Height = UINT(t->desc.height);
    td.MipLevels = UINT(t->desc.mips);
    td.ArraySize = layers;
    td.Format = fmt(f.texture);
    td.SampleDesc.Count = samples;
    td.Usage = desc.dynamic ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_DEFAULT;
    td.CPUAccessFlags = desc.dynamic ? D3D11_CPU_ACCESS_WRITE : 0;
    td.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    if (desc.render_target) td.BindFlags |= depth ? D3D11_BIND_DEPTH_STENCIL : D3D11_BIND_RENDER_TARGET;
    td.MiscFlags = desc.kind == TextureKind::cube ? D3D11_RESOURCE_MISC_TEXTURECUBE : 0;

    std::vector<D3D11_SUBRESOURCE_DATA> data;
    if (!initial.empty()) {
        // Either no data at all or one entry for each mip of each layer: a cube with 3 mips needs
        // 18.
        if (initial.size() != size_t(td.MipLevels) * layers) return nullptr;
        data.resize(initial.size());
        for (size_t i = 0; i < initial.size(); ++i) {
            data[i].pSysMem = initial[i].data;
            data[i].SysMemPitch = initial[i].row_pitch;
            if (!data[i].pSysMem) return nullptr;
            if (data[i].SysMemPitch == 0) {
                // 0: packed rows (of blocks for BC formats) of that mip.
                const uint32_t w = std::max(uint32_t(t->desc.width) >> (i % td.MipLevels), 1u);
                // The remainder finds the mip, since entries run layer by layer. With 3 mips,
                // entry 5 is mip 2 of layer 1; a 256-wide RGBA8 texture is 64 wide there, giving a
                // pitch of 256 bytes.
                data[i].SysMemPitch = is_bc(desc.format) ? UINT(bc_row_pitch(desc.format, w))
                                                         : UINT(w * bytes_per_pixel(desc.format));
            }
        }
    }
    if (FAILED(device_->CreateTexture2D(&td, data.empty() ? nullptr : data.data(), &t->texture)))
        return nullptr;

    D3D11_SHADER_RESOURCE_VIEW_DESC sv{};
    sv.Format = fmt(f.shader_view);
    if (desc.kind == TextureKind::cube) {
        sv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBE;
        sv.TextureCube.MipLevels = td.MipLevels;
    } else if (desc.kind == TextureKind::array2d) {
        sv.ViewDimension = samples > 1 ? D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY : D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
        sv.Texture2DArray.MipLevels = td.MipLevels;
        sv.Texture2DArray.ArraySize = layers;
        // The view description is a union, and this field shares its place with
        // Texture2DArray.MipLevels. It must be written after the lines above, or the mip count
        // would be taken for the layer count.
        if (samples > 1) sv.Texture2DMSArray.ArraySize = layers;
    } else if (samples < 2) {
        sv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
        sv.Texture2D.MipLevels = td.MipLevels;
    } else {
        sv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DMS;
    }
    if (FAILED(device_->CreateShaderResourceView(t->texture.Get(), &sv, &t->shader_view))) return nullptr;

    if (desc.render_target) {
        // One view per layer, pushed in order, so TargetRef::layer is the index into the list. A
        // cube is drawn to as an array of six 2D slices. The mip slice stays 0: only the largest
        // mip can be a target.
        for (UINT l = 0; l < layers; ++l) {
            const bool slice = desc.kind != TextureKind::tex2d;
            if (depth) {
                D3D11_DEPTH_STENCIL_VIEW_DESC dv{};
                dv.Format = fmt(f.target_view);
                if (slice && samples > 1) {
                    dv.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY;
                    dv.Texture2DMSArray.FirstArraySlice = l;
                    dv.Texture2DMSArray.ArraySize = 1;
                } else if (slice) {
                    dv.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2DARRAY;
                    dv.Texture2DArray.FirstArraySlice = l;
                    dv.Texture2DArray.ArraySize = 1;
                } else {
                    dv.ViewDimension = samples > 1 ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D;
                }
                Com<ID3D11DepthStencilView> view;
                if (FAILED(device_->CreateDepthStencilView(t->texture.Get(), &dv, &view))) return nullptr;
                t->depth_views.push_back(std::move(view));
            } else {
                D3D11_RENDER_TARGET_VIEW_DESC rv{};
                rv.Format = fmt(f.target_view);
                if (slice && samples > 1) {
                    rv.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY;
                    rv.Texture2DMSArray.FirstArraySlice = l;
                    rv.Texture2DMSArray.ArraySize = 1;
                } else if (slice) {
                    rv.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
                    rv.Texture2DArray.FirstArraySlice = l;
                    rv.Texture2DArray.ArraySize = 1;
                } else {
                    rv.ViewDimension = samples > 1 ? D3D11_RTV_DIMENSION_TEXTURE2DMS : D3D11_RTV_DIMENSION_TEXTURE2D;
                }
                Com<ID3D11RenderTargetView> view;
                if (FAILED(device_->CreateRenderTargetView(t->texture.Get(), &rv, &view))) return nullptr;
                t->target_views.push_back(std::move(view));
            }
        }
    }
    return t;
}

// Replaces the whole of mip 0 of the first layer, and only for dynamic textures. Discard hands out
// fresh memory whose old contents are lost, so pixels must hold all the rows. Source and
// destination pitches may differ, hence the copy by rows: a 300-wide RGBA8 row is 1200 bytes
// whatever RowPitch says.
void Device11::update_texture(Texture& texture, const void* pixels, uint32_t row_pitch) {
    Texture11& t = static_cast<Texture11&>(texture);
    if (!t.texture || !t.desc.dynamic || !pixels) return;
    D3D11_MAPPED_SUBRESOURCE mapped;
    if (FAILED(context_->Map(t.texture.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) return;
    const size_t row = size_t(t.desc.width) * bytes_per_pixel(t.desc.format);
    const uint32_t pitch = row_pitch ? row_pitch : uint32_t(row);  // 0: packed rows
    for (int32_t y = 0; y < t.desc.height; ++y) {
        std::memcpy(static_cast<uint8_t*>(mapped.pData) + size_t(y) * mapped.RowPitch,
                    static_cast<const uint8_t*>(pixels) + size_t(y) * pitch, row);
    }
    context_->Unmap(t.texture.Get(), 0);
}

// Sizes above 32 bits are refused because ByteWidth is a UINT. The stored size stays the one
// requested, even where the buffer itself is rounded up.
std::shared_ptr<Buffer> Device11::create_buffer(BufferKind kind, const void* data, uint64_t size,
                                                bool dynamic) {
    if (!device_ || size == 0 || size > 0xFFFFFFFFull) return nullptr;
    auto b = std::make_shared<Buffer11>();
    b->kind = kind;
    b->size = size;
    b->dynamic = dynamic;
    D3D11_BUFFER_DESC bd{};
    // Constant buffers come in whole 16-byte registers.
    bd.ByteWidth = UINT(kind == BufferKind::constant ? d3d::round_up(size, 16) : size);
    bd.Usage = dynamic ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_DEFAULT;
    bd.CPUAccessFlags = dynamic ? D3D11_CPU_ACCESS_WRITE : 0;
    bd.BindFlags = d3d::buffer_bind(uint8_t(kind));
    std::vector<uint8_t> padded;
    D3D11_SUBRESOURCE_DATA init{};
    if (data) {
        // CreateBuffer reads ByteWidth bytes from the source. For 20 bytes of constants that is
        // 32, so the data goes through a zero-filled copy instead of reading 12 bytes past the
        // caller's memory.
        padded.assign(bd.ByteWidth, 0);
        std::memcpy(padded.data(), data, size_t(size));
        init.pSysMem = padded.data();
    }
    if (FAILED(device_->CreateBuffer(&bd, data ? &init : nullptr, &b->buffer))) return nullptr;
    return b;
}

// Takes effect on dynamic buffers only, since Map fails on the others. Discard lets queued draws
// keep the old contents, so one buffer can be rewritten between draws. A shorter update leaves the
// remaining bytes undefined, and a longer one is cut to the buffer's size.
void Device11::update_buffer(Buffer& buffer, const void* data, uint64_t size) {
    Buffer11& b = static_cast<Buffer11&>(buffer);
    if (!b.buffer || !data) return;
    D3D11_MAPPED_SUBRESOURCE mapped;
    if (FAILED(context_->Map(b.buffer.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) return;
    std::memcpy(mapped.pData, data, size_t(std::min(size, b.size)));
    context_->Unmap(b.buffer.Get(), 0);
}

// Tries the cache, then the bundle's ready-made code, then D3DCompile. The first two differ only
// in speed to the caller. Failures are not cached, so a bad shader is compiled and logged again at
// each request; error may be null.
bool Device11::compile(const ShaderBundle& bundle, const char* entry, const char* profile,
                       Com<ID3DBlob>& code, std::string* error) {
    auto key = std::make_tuple(bundle.hlsl, std::string(entry), std::string(profile));
    if (auto it = compile_cache_.find(key); it != compile_cache_.end()) {
        code = it->second;
        return true;
    }
    // The generator's shader model 5.0 code when the bundle has it: the same on every system, and
    // nothing compiled at run time.
    for (uint64_t i = 0; i < bundle.dxbc_count; ++i) {
        const DxilEntry& e = bundle.dxbc[i];
        if (!e.name || !e.data || !e.size || std::strcmp(e.name, entry) != 0) continue;
        Com<ID3DBlob> blob;
        // If no blob can be made for the ready-made code, the loop ends and the source is compiled
        // instead.
        if (FAILED(D3DCreateBlob(SIZE_T(e.size), &blob))) break;
        std::memcpy(blob->GetBufferPointer(), e.data, size_t(e.size));
        compile_cache_.emplace(std::move(key), blob);
        code = blob;
        return true;
    }
    CompileJob job;
    job.source = bundle.hlsl ? bundle.hlsl : "";
    job.length = std::strlen(job.source);
    job.entry = entry;
    job.profile = profile;
    // Gives the compiler 64 MB of reserved stack, whatever the calling thread has. The job lives
    // on this function's stack, so the wait must be without limit. If no thread can be started,
    // the compile runs right here.
    HANDLE thread = CreateThread(nullptr, 0x4000000, compile_thread, &job,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    } else {
        run_compile(job);
    }
    if (FAILED(job.result) || !job.code) {
        std::string message = "D3DCompile failed";
        if (job.errors && job.errors->GetBufferSize() > 0) {
            message.assign(static_cast<const char*>(job.errors->GetBufferPointer()),
                           job.errors->GetBufferSize());
            // The error blob is text with a closing zero and newline, which would otherwise end up
            // in the log line and in error.
            while (!message.empty() && (message.back() == '\0' || message.back() == '\n'))
                message.pop_back();
        }
        log::print(log::error, "Shader %s %s: %s", bundle.name ? bundle.name : "?", entry,
                   message.c_str());
        if (error) *error = message;
        return false;
    }
    compile_cache_.emplace(std::move(key), job.code);
    code = job.code;
    return true;
}

// The error text comes from compile() alone; when Direct3D refuses a shader or the layout, the
// result is just null. The profiles are fixed at shader model 5.0.
std::shared_ptr<Program> Device11::create_program(const ShaderBundle& bundle, const char* vertex_entry,
                                                  const char* pixel_entry,
                                                  std::span<const VertexAttrib> attributes,
                                                  std::string* error) {
    if (!device_) return nullptr;
    Com<ID3DBlob> vs, ps;
    if (!compile(bundle, vertex_entry, "vs_5_0", vs, error)) return nullptr;
    if (!compile(bundle, pixel_entry, "ps_5_0", ps, error)) return nullptr;
    auto p = std::make_shared<Program11>();
    if (FAILED(device_->CreateVertexShader(vs->GetBufferPointer(), vs->GetBufferSize(), nullptr,
                                           &p->vertex_shader)) ||
        FAILED(device_->CreatePixelShader(ps->GetBufferPointer(), ps->GetBufferSize(), nullptr,
                                          &p->pixel_shader)))
        return nullptr;
    // The layout is checked against the vertex shader's input signature, so the vertex code is
    // needed here too. Without attributes there is no layout, which suits a shader that works from
    // the vertex index alone.
    if (!attributes.empty()) {
        std::vector<D3D11_INPUT_ELEMENT_DESC> elements;
        for (const VertexAttrib& a : attributes) {
            D3D11_INPUT_ELEMENT_DESC e{};
            e.SemanticName = d3d::semantic_name(uint8_t(a.semantic));
            e.SemanticIndex = a.semantic_index;
            e.Format = fmt(d3d::vertex_format(uint8_t(a.format)));
            e.AlignedByteOffset = a.offset;
            e.InputSlotClass = D3D11_INPUT_PER_VERTEX_DATA;
            elements.push_back(e);
        }
        if (FAILED(device_->CreateInputLayout(elements.data(), UINT(elements.size()),
                                              vs->GetBufferPointer(), vs->GetBufferSize(),
                                              &p->input_layout)))
            return nullptr;
    }
    return p;
}

int32_t Device11::max_samples(TextureFormat format, int32_t requested) {
    if (!device_) return 1;
    const DXGI_FORMAT f = fmt(d3d::dxgi_formats(format).texture);
    // Tests candidate counts against this device. Direct3D reports an unsupported count as a
    // success with zero quality levels, so both conditions are needed. Without a device the answer
    // is 1, meaning no multisampling.
    return d3d::step_samples(requested, [&](int32_t n) {
        UINT levels = 0;
        return SUCCEEDED(device_->CheckMultisampleQualityLevels(f, UINT(n), &levels)) && levels > 0;
    });
}

// Searches the list in order, which suits a small number of distinct states. Entries hold the
// object through a unique_ptr, so the pointer handed out stays good while the list grows, until
// shutdown() clears it. The raster, depth and sampler versions work the same way.
BlendState* Device11::create_blend_state(const BlendDesc& desc) {
    for (auto& [d, s] : blend_cache_)
        if (d == desc) return s.get();
    if (!device_) return nullptr;
    D3D11_BLEND_DESC bd{};
    d3d::fill_blend(bd, desc);
    auto s = std::make_unique<Blend11>();
    if (HRESULT hr = device_->CreateBlendState(&bd, &s->state); FAILED(hr)) {
        log::print(log::error, "D3D11: a blend state could not be made (0x%08x)", unsigned(hr));
        return nullptr;  // not cached: binding it would silently give the default state
    }
    blend_cache_.emplace_back(desc, std::move(s));
    return blend_cache_.back().second.get();
}

// A description with a NaN bias equals nothing, not even itself, so it never matches a cached
// entry.
RasterState* Device11::create_raster_state(const RasterDesc& desc) {
    for (auto& [d, s] : raster_cache_)
        if (d == desc) return s.get();
    if (!device_) return nullptr;
    D3D11_RASTERIZER_DESC rd{};
    d3d::fill_raster(rd, desc);
    auto s = std::make_unique<Raster11>();
    if (HRESULT hr = device_->CreateRasterizerState(&rd, &s->state); FAILED(hr)) {
        log::print(log::error, "D3D11: a rasterizer state could not be made (0x%08x)", unsigned(hr));
        return nullptr;
    }
    raster_cache_.emplace_back(desc, std::move(s));
    return raster_cache_.back().second.get();
}

DepthState* Device11::create_depth_state(const DepthDesc& desc) {
    for (auto& [d, s] : depth_cache_)
        if (d == desc) return s.get();
    if (!device_) return nullptr;
    D3D11_DEPTH_STENCIL_DESC dd{};
    d3d::fill_depth(dd, desc);
    auto s = std::make_unique<Depth11>();
    if (HRESULT hr = device_->CreateDepthStencilState(&dd, &s->state); FAILED(hr)) {
        log::print(log::error, "D3D11: a depth state could not be made (0x%08x)", unsigned(hr));
        return nullptr;
    }
    depth_cache_.emplace_back(desc, std::move(s));
    return depth_cache_.back().second.get();
}

Sampler* Device11::create_sampler(const SamplerDesc& desc) {
    for (auto& [d, s] : sampler_cache_)
        if (d == desc) return s.get();
    if (!device_) return nullptr;
    D3D11_SAMPLER_DESC sd{};
    d3d::fill_sampler(sd, desc, d3d::filter11(desc));
    auto s = std::make_unique<Sampler11>();
    if (HRESULT hr = device_->CreateSamplerState(&sd, &s->state); FAILED(hr)) {
        log::print(log::error, "D3D11: a sampler could not be made (0x%08x)", unsigned(hr));
        return nullptr;
    }
    sampler_cache_.emplace_back(desc, std::move(s));
    return sampler_cache_.back().second.get();
}

// Takes the first four colours and ignores the rest; an invalid reference leaves a null in its
// place, so later targets keep their index. The viewport is not touched and has to be set to suit
// the new target.
void Device11::set_targets(std::span<const TargetRef> colours, TargetRef depth) {
    const size_t n = std::min<size_t>(colours.size(), 4);
    for (TargetRef& t : colour_targets) t = {};
    ID3D11RenderTargetView* views[4] = {};
    for (size_t i = 0; i < n; ++i) {
        colour_targets[i] = colours[i];
        views[i] = target_view(colours[i]);
    }
    colour_target_count = int32_t(n);
    depth_target = depth;
    // A texture cannot be read and written at once: unbind it from every slot.
    for (UINT slot = 0; slot < 16; ++slot) {
        Texture* t = bound_textures_[slot];
        if (!t) continue;
        // Whole textures are compared, not layers, so drawing to one layer also unbinds a texture
        // read for another. This must come before the targets are bound. The caller has to set the
        // texture again to read it after the pass.
        bool target = t == depth.texture;
        for (size_t i = 0; i < n; ++i) target = target || t == colours[i].texture;
        if (target) {
            ID3D11ShaderResourceView* none = nullptr;
            context_->VSSetShaderResources(slot, 1, &none);
            context_->PSSetShaderResources(slot, 1, &none);
            bound_textures_[slot] = nullptr;
        }
    }
    context_->OMSetRenderTargets(UINT(n), views, depth_view(depth));
}

void Device11::set_viewport(const Viewport& v) {
    viewport = v;
    D3D11_VIEWPORT vp{v.x, v.y, v.width, v.height, 0.0f, 1.0f};
    context_->RSSetViewports(1, &vp);
}

void Device11::clear_colour(TargetRef target, const float rgba[4]) {
    if (ID3D11RenderTargetView* v = target_view(target)) context_->ClearRenderTargetView(v, rgba);
}

void Device11::clear_depth(TargetRef target, float depth) {
    ID3D11DepthStencilView* v = depth_view(target);
    if (!v) return;
    UINT flags = D3D11_CLEAR_DEPTH;
    // Stencil is cleared only for the format known to have it.
    if (target.texture->desc.format == TextureFormat::d24s8) flags |= D3D11_CLEAR_STENCIL;
    context_->ClearDepthStencilView(v, flags, depth, 0);
}

// Skips a repeated program, but never a null one: after begin_frame() the record is null while the
// context may still hold last frame's shaders, so a null must go through to unbind them.
void Device11::set_program(Program* program) {
    auto* p = static_cast<Program11*>(program);
    if (p == bound_program_ && p) return;
    bound_program_ = p;
    context_->IASetInputLayout(p ? p->input_layout.Get() : nullptr);
    context_->VSSetShader(p ? p->vertex_shader.Get() : nullptr, nullptr, 0);
    context_->PSSetShader(p ? p->pixel_shader.Get() : nullptr, nullptr, 0);
}

// A null state brings back Direct3D's default. The factor is passed because the call takes one,
// though BlendFactor has no value that refers to it; the mask lets all samples write.
void Device11::set_blend_state(BlendState* state) {
    auto* s = static_cast<Blend11*>(state);
    if (s == bound_blend_ && s) return;
    bound_blend_ = s;
    const float factor[4] = {1, 1, 1, 1};
    context_->OMSetBlendState(s ? s->state.Get() : nullptr, factor, 0xFFFFFFFF);
}

void Device11::set_raster_state(RasterState* state) {
    auto* s = static_cast<Raster11*>(state);
    if (s == bound_raster_ && s) return;
    bound_raster_ = s;
    context_->RSSetState(s ? s->state.Get() : nullptr);
}

void Device11::set_depth_state(DepthState* state) {
    auto* s = static_cast<Depth11*>(state);
    if (s == bound_depth_ && s) return;
    bound_depth_ = s;
    context_->OMSetDepthStencilState(s ? s->state.Get() : nullptr, 0);
}

// The slot is checked before the context is touched, so a binding out of range changes nothing.
// Both stages get the buffer, and a null unbinds the slot in both.
void Device11::set_constants(uint32_t slot, Buffer* buffer) {
    if (!dropped_bindings.admit(SlotKind::constants, slot, kind())) return;
    ID3D11Buffer* b = buffer ? static_cast<Buffer11*>(buffer)->buffer.Get() : nullptr;
    context_->VSSetConstantBuffers(slot, 1, &b);
    context_->PSSetConstantBuffers(slot, 1, &b);
}

void Device11::set_texture(uint32_t slot, Texture* texture) {
    if (!dropped_bindings.admit(SlotKind::texture, slot, kind())) return;
    ID3D11ShaderResourceView* v = texture ? as11(texture)->shader_view.Get() : nullptr;
    // Both stages, as the other back ends bind them: skinning reads its bones in the vertex stage.
    context_->VSSetShaderResources(slot, 1, &v);
    context_->PSSetShaderResources(slot, 1, &v);
    // Kept so that set_targets() can find textures about to be drawn to. The pointer is only
    // compared there, never followed, and does not keep the texture alive.
    bound_textures_[slot] = texture;
}

// Bound to the pixel stage only, unlike textures: a vertex shader that samples would not see it.
void Device11::set_sampler(uint32_t slot, Sampler* sampler) {
    if (!dropped_bindings.admit(SlotKind::sampler, slot, kind())) return;
    ID3D11SamplerState* s = sampler ? static_cast<Sampler11*>(sampler)->state.Get() : nullptr;
    context_->PSSetSamplers(slot, 1, &s);
}

// Slot 0 is the one the layouts from create_program() read. The stride belongs to the binding, not
// the program, so it must cover the attribute offsets of the program in use.
void Device11::set_vertex_buffer(Buffer* buffer, uint32_t stride) {
    ID3D11Buffer* b = buffer ? static_cast<Buffer11*>(buffer)->buffer.Get() : nullptr;
    UINT offset = 0;
    context_->IASetVertexBuffers(0, 1, &b, &stride, &offset);
}

void Device11::set_index_buffer(Buffer* buffer) {
    ID3D11Buffer* b = buffer ? static_cast<Buffer11*>(buffer)->buffer.Get() : nullptr;
    context_->IASetIndexBuffer(b, DXGI_FORMAT_R32_UINT, 0);
}

// The topology is set on each draw and not tracked. Once the device is lost, draws are dropped
// quietly.
void Device11::draw(Topology topology, uint32_t vertex_count, uint32_t first_vertex) {
    if (!context_ || lost) return;
    context_->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY(d3d::primitive_topology(uint8_t(topology))));
    context_->Draw(vertex_count, first_vertex);
}

void Device11::draw_indexed(Topology topology, uint32_t index_count, uint32_t first_index) {
    if (!context_ || lost) return;
    context_->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY(d3d::primitive_topology(uint8_t(topology))));
    context_->DrawIndexed(index_count, first_index, 0);
}

// Resolves subresource 0 only, the first mip of the first layer. The format given is the one
// shaders read, taken from the source.
void Device11::resolve(Texture& destination, Texture& source) {
    auto& d = static_cast<Texture11&>(destination);
    auto& s = static_cast<Texture11&>(source);
    if (!d.texture || !s.texture) return;
    context_->ResolveSubresource(d.texture.Get(), 0, s.texture.Get(), 0,
                                 fmt(d3d::dxgi_formats(s.desc.format).shader_view));
}

#ifdef LKV_HAVE_IMGUI
bool Device11::ui_init() {
    if (!device_) return false;
    ui_started_ = ImGui_ImplDX11_Init(device_.Get(), context_.Get());
    return ui_started_;
}

// The flag makes a second call harmless, which matters because shutdown() also calls this when the
// UI is still running.
void Device11::ui_shutdown() {
    if (ui_started_) ImGui_ImplDX11_Shutdown();
    ui_started_ = false;
}

void Device11::ui_new_frame() {
    if (ui_started_) ImGui_ImplDX11_NewFrame();
}

void Device11::ui_render() {
    if (ui_started_) ImGui_ImplDX11_RenderDrawData(ImGui::GetDrawData());
    // The UI library sets shaders and states straight on the context, past the bound_ fields, so
    // the record can no longer be relied on.
    forget_bindings();
}
#else
// Built without the UI library's source: the UI layer sees a device that cannot start it.
bool Device11::ui_init() { return false; }
void Device11::ui_shutdown() { ui_started_ = false; }
void Device11::ui_new_frame() {}
void Device11::ui_render() { forget_bindings(); }
#endif

// The timer holds its own reference to the context. One query description serves both kinds: first
// the disjoint query, then, with its type changed, one timestamp for each mark. Zero marks is
// allowed.
std::unique_ptr<TimerFrame> Device11::create_timer(int32_t marks) {
    if (!device_ || marks < 0) return nullptr;
    auto t = std::make_unique<Timer11>();
    t->context = context_;
    D3D11_QUERY_DESC qd{D3D11_QUERY_TIMESTAMP_DISJOINT, 0};
    if (FAILED(device_->CreateQuery(&qd, &t->disjoint))) return nullptr;
    qd.Query = D3D11_QUERY_TIMESTAMP;
    t->stamps.resize(size_t(marks));
    for (auto& q : t->stamps)
        if (FAILED(device_->CreateQuery(&qd, &q))) return nullptr;
    return t;
}

// The disjoint query brackets the frame, so the order is begin(), the marks, end(), then read().
// Resetting used keeps read() from asking for marks of an earlier frame.
void Timer11::begin() {
    context->Begin(disjoint.Get());
    used = 0;
}

// A timestamp query has no Begin; End records the time once the GPU gets there. After mark(2),
// used is 3 and read() wants stamps 0, 1 and 2, so marks must be given without gaps.
void Timer11::mark(int32_t i) {
    if (i < 0 || size_t(i) >= stamps.size()) return;
    context->End(stamps[size_t(i)].Get());
    used = std::max(used, i + 1);
}

void Timer11::end() { context->End(disjoint.Get()); }

// Meant to be polled: false means the GPU is not finished, nothing has been written, and the call
// can be repeated later. It does not flush, so asking costs little. Only the first min(used,
// count) entries of ms are filled.
bool Timer11::read(double* ms, int32_t count, bool* valid) {
    D3D11_QUERY_DATA_TIMESTAMP_DISJOINT dj{};
    if (context->GetData(disjoint.Get(), &dj, sizeof dj, D3D11_ASYNC_GETDATA_DONOTFLUSH) != S_OK)
        return false;
    const int32_t n = std::min(used, count);
    std::vector<UINT64> stamp(size_t(std::max(n, 0)));
    for (int32_t i = 0; i < n; ++i) {
        if (context->GetData(stamps[size_t(i)].Get(), &stamp[size_t(i)], sizeof(UINT64),
                             D3D11_ASYNC_GETDATA_DONOTFLUSH) != S_OK)
            return false;
    }
    // The clock may change speed during the frame, for instance through power saving; the times
    // are then still written but marked as not valid.
    if (valid) *valid = dj.Frequency != 0 && !dj.Disjoint;
    for (int32_t i = 0; i < n; ++i) {
        // Times count from the first mark, so ms[0] is 0. At 10,000,000 ticks a second, a
        // difference of 25,000 ticks is 2.5 ms.
        ms[i] = dj.Frequency ? double(stamp[size_t(i)] - stamp[0]) * 1000.0 / double(dj.Frequency) : 0;
    }
    return true;
}

// Reads the local segment group of the first GPU node. Both outputs are left untouched on failure,
// as where IDXGIAdapter3 is not available.
bool Device11::video_memory(uint64_t& usage, uint64_t& budget) {
    if (!adapter_) return false;
    Com<IDXGIAdapter3> a3;
    DXGI_QUERY_VIDEO_MEMORY_INFO info{};
    if (FAILED(adapter_.As(&a3)) ||
        FAILED(a3->QueryVideoMemoryInfo(0, DXGI_MEMORY_SEGMENT_GROUP_LOCAL, &info)))
        return false;
    usage = info.CurrentUsage;
    budget = info.Budget;
    return true;
}

std::unique_ptr<Device> make_device_d3d11() { return std::make_unique<Device11>(); }

}  // namespace eng
