/*
 * Builds and releases the Direct3D 12 objects for a blur that is drawn in three kinds of pass: a
 * downsample, a one-direction blur and a composite with rounded corners. All of them share one
 * shader text, one root signature and a vertex shader that needs no vertex buffer.
 * create_blur_objects() compiles the shaders and fills a BlurResources record, and on failure it
 * empties the record again, so a set composite state means that the whole set was made.
 * release_blur_objects() hands the objects to the core's deferred releases, or drops them at once
 * when there is no core. No draw is recorded here.
 */
#include "Engine/Render/blur_d3d12_win32.h"

#include <d3dcompiler.h>

#include <cfloat>
#include <cstring>

#include "Engine/Render/device_d3d12_win32.h"

namespace Tessel {

namespace {

template <class T>
using Com = Microsoft::WRL::ComPtr<T>;

// Within what Wine's compiler takes as well: no ?:, no step, no loops, no calls of functions of
// its own and no macro arguments (so every tap is written out); the taps past the count are
// weighed by 0 (saturate(n - k) is 1 below the count and 0 from it).
constexpr const char* kShader = R"(cbuffer Params : register(b0) {
    float4 g_Step;
    float4 g_Scale;
    float4 g_Rect;
    float4 g_Region;
    float4 g_Misc;
    float4 g_Taps[6];
};
Texture2D g_Texture : register(t0);
SamplerState g_Sampler : register(s0);

struct Full {
    float4 pos : SV_Position;
    float2 uv : TEXCOORD0;
};

Full VS(uint id : SV_VertexID) {
    Full o;
    o.uv = float2((id << 1) & 2, id & 2);
    o.pos = float4(o.uv.x * 2.0 - 1.0, 1.0 - o.uv.y * 2.0, 0.0, 1.0);
    return o;
}

float4 PSDown(Full i) : SV_Target {
    float2 uv = i.uv * g_Scale.xy;
    float2 d = g_Step.zw;
    float4 c = g_Texture.Sample(g_Sampler, min(uv + d, g_Scale.zw));
    c += g_Texture.Sample(g_Sampler, min(uv - d, g_Scale.zw));
    c += g_Texture.Sample(g_Sampler, min(uv + float2(d.x, -d.y), g_Scale.zw));
    c += g_Texture.Sample(g_Sampler, min(uv + float2(-d.x, d.y), g_Scale.zw));
    return c * 0.25;
}

float4 PSBlur(Full i) : SV_Target {
    float2 uv = i.uv * g_Scale.xy;
    float4 c = g_Texture.Sample(g_Sampler, min(uv, g_Scale.zw)) * g_Taps[0].y;
    float n = min(g_Misc.z, 12.0);
    float2 o;
    float w;
    o = g_Step.xy * g_Taps[0].z;
    w = g_Taps[0].w * saturate(n - 1.0);
    c += (g_Texture.Sample(g_Sampler, min(uv + o, g_Scale.zw)) + g_Texture.Sample(g_Sampler, min(uv - o, g_Scale.zw))) * w;
    o = g_Step.xy * g_Taps[1].x;
    w = g_Taps[1].y * saturate(n - 2.0);
    c += (g_Texture.Sample(g_Sampler, min(uv + o, g_Scale.zw)) + g_Texture.Sample(g_Sampler, min(uv - o, g_Scale.zw))) * w;
    o = g_Step.xy * g_Taps[1].z;
    w = g_Taps[1].w * saturate(n - 3.0);
    c += (g_Texture.Sample(g_Sampler, min(uv + o, g_Scale.zw)) + g_Texture.Sample(g_Sampler, min(uv - o, g_Scale.zw))) * w;
    o = g_Step.xy * g_Taps[2].x;
    w = g_Taps[2].y * saturate(n - 4.0);
    c += (g_Texture.Sample(g_Sampler, min(uv + o, g_Scale.zw)) + g_Texture.Sample(g_Sampler, min(uv - o, g_Scale.zw))) * w;
    o = g_Step.xy * g_Taps[2].z;
    w = g_Taps[2].w * saturate(n - 5.0);
    c += (g_Texture.Sample(g_Sampler, min(uv + o, g_Scale.zw)) + g_Texture.Sample(g_Sampler, min(uv - o, g_Scale.zw))) * w;
    o = g_Step.xy * g_Taps[3].x;
    w = g_Taps[3].y * saturate(n - 6.0);
    c += (g_Texture.Sample(g_Sampler, min(uv + o, g_Scale.zw)) + g_Texture.Sample(g_Sampler, min(uv - o, g_Scale.zw))) * w;
    o = g_Step.xy * g_Taps[3].z;
    w = g_Taps[3].w * saturate(n - 7.0);
    c += (g_Texture.Sample(g_Sampler, min(uv + o, g_Scale.zw)) + g_Texture.Sample(g_Sampler, min(uv - o, g_Scale.zw))) * w;
    o = g_Step.xy * g_Taps[4].x;
    w = g_Taps[4].y * saturate(n - 8.0);
    c += (g_Texture.Sample(g_Sampler, min(uv + o, g_Scale.zw)) + g_Texture.Sample(g_Sampler, min(uv - o, g_Scale.zw))) * w;
    o = g_Step.xy * g_Taps[4].z;
    w = g_Taps[4].w * saturate(n - 9.0);
    c += (g_Texture.Sample(g_Sampler, min(uv + o, g_Scale.zw)) + g_Texture.Sample(g_Sampler, min(uv - o, g_Scale.zw))) * w;
    o = g_Step.xy * g_Taps[5].x;
    w = g_Taps[5].y * saturate(n - 10.0);
    c += (g_Texture.Sample(g_Sampler, min(uv + o, g_Scale.zw)) + g_Texture.Sample(g_Sampler, min(uv - o, g_Scale.zw))) * w;
    o = g_Step.xy * g_Taps[5].z;
    w = g_Taps[5].w * saturate(n - 11.0);
    c += (g_Texture.Sample(g_Sampler, min(uv + o, g_Scale.zw)) + g_Texture.Sample(g_Sampler, min(uv - o, g_Scale.zw))) * w;
    return c;
}

float4 PSComposite(Full i) : SV_Target {
    float2 p = i.pos.xy;
    float2 uv = (p - g_Region.xy) * g_Region.zw;
    float3 c = g_Texture.Sample(g_Sampler, min(uv, g_Scale.zw)).rgb;
    float l = dot(c, float3(0.2126, 0.7152, 0.0722));
    c = l + (c - l) * g_Misc.y;
    float2 h = (g_Rect.zw - g_Rect.xy) * 0.5;
    float2 m = (g_Rect.xy + g_Rect.zw) * 0.5;
    float r = min(g_Misc.x, min(h.x, h.y));
    float2 q = abs(p - m) - (h - r);
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    return float4(c, saturate(0.5 - d));
}
)";

// Compiles one entry point of kShader. On failure, error gets the entry's name and the compiler's
// text, which also goes to the debugger; on success error is left alone, and any warnings are
// dropped.
bool compile(const char* entry, const char* profile, Com<ID3DBlob>& code, std::string& error) {
    Com<ID3DBlob> errors;
    HRESULT hr = D3DCompile(kShader, std::strlen(kShader), "tessel_blur", nullptr, nullptr, entry, profile,
                            D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &code, &errors);
    if (SUCCEEDED(hr) && code) return true;
    error = std::string("tessel_blur ") + entry + ": " +
            (errors ? std::string(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize())
                    : std::string("D3DCompile failed"));
    OutputDebugStringA(error.c_str());
    return false;
}

// The common state for drawing one triangle over the whole viewport. The input layout stays empty
// because VS derives the corners from the vertex number: 0, 1 and 2 give (-1, 1), (3, 1) and (-1,
// -3). The result holds bare pointers into vs, ps and root, so these must outlive the call that
// creates the pipeline.
D3D12_GRAPHICS_PIPELINE_STATE_DESC full_screen_state(ID3D12RootSignature* root, const Com<ID3DBlob>& vs,
                                                      const Com<ID3DBlob>& ps, DXGI_FORMAT format) {
    D3D12_GRAPHICS_PIPELINE_STATE_DESC pd{};
    pd.pRootSignature = root;
    pd.VS = {vs->GetBufferPointer(), vs->GetBufferSize()};
    pd.PS = {ps->GetBufferPointer(), ps->GetBufferSize()};
    // The description starts zeroed, and a zero write mask would discard all output. Blending
    // itself stays off, so the factors below have no effect until a caller sets BlendEnable.
    pd.BlendState.RenderTarget[0].RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
    pd.BlendState.RenderTarget[0].SrcBlend = D3D12_BLEND_ONE;
    pd.BlendState.RenderTarget[0].DestBlend = D3D12_BLEND_ZERO;
    pd.BlendState.RenderTarget[0].BlendOp = D3D12_BLEND_OP_ADD;
    pd.BlendState.RenderTarget[0].SrcBlendAlpha = D3D12_BLEND_ONE;
    pd.BlendState.RenderTarget[0].DestBlendAlpha = D3D12_BLEND_ZERO;
    pd.BlendState.RenderTarget[0].BlendOpAlpha = D3D12_BLEND_OP_ADD;
    pd.BlendState.RenderTarget[0].LogicOp = D3D12_LOGIC_OP_NOOP;
    // The sample mask must be set too, because a zero mask writes no samples.
    pd.SampleMask = 0xFFFFFFFF;
    pd.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
    pd.RasterizerState.CullMode = D3D12_CULL_MODE_NONE;
    pd.RasterizerState.DepthClipEnable = TRUE;
    pd.DepthStencilState.DepthEnable = FALSE;
    pd.DepthStencilState.DepthWriteMask = D3D12_DEPTH_WRITE_MASK_ZERO;
    pd.DepthStencilState.DepthFunc = D3D12_COMPARISON_FUNC_ALWAYS;
    pd.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    pd.NumRenderTargets = 1;
    pd.RTVFormats[0] = format;
    pd.SampleDesc.Count = 1;
    return pd;
}

// Fills r step by step and returns at the first failure with error set. What was made by then
// stays in r, and create_blur_objects() clears it.
bool make_objects(BlurResources& r, ID3D12Device* device, DXGI_FORMAT target_format, std::string& error) {
    Com<ID3DBlob> vs, down, blur, composite;
    if (!compile("VS", "vs_5_0", vs, error) || !compile("PSDown", "ps_5_0", down, error) ||
        !compile("PSBlur", "ps_5_0", blur, error) || !compile("PSComposite", "ps_5_0", composite, error))
        return false;

    D3D12_ROOT_PARAMETER params[2]{};
    params[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    params[0].Constants.ShaderRegister = 0;
    params[0].Constants.RegisterSpace = 0;
    // The constants go straight into the root signature, counted in 32-bit values. The shader's
    // cbuffer is 11 float4, or 44 values, and BlurParams has to match it in order and size. The
    // table below costs one more value, which stays within the limit of 64.
    params[0].Constants.Num32BitValues = sizeof(BlurParams) / 4;
    // Pixel visibility is enough, since VS reads neither constants nor textures.
    params[0].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    D3D12_DESCRIPTOR_RANGE range{};
    range.RangeType = D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
    range.NumDescriptors = 1;
    range.BaseShaderRegister = 0;
    range.OffsetInDescriptorsFromTableStart = 0;
    params[1].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    params[1].DescriptorTable.NumDescriptorRanges = 1;
    params[1].DescriptorTable.pDescriptorRanges = &range;
    params[1].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    D3D12_STATIC_SAMPLER_DESC sampler{};
    sampler.Filter = D3D12_FILTER_MIN_MAG_MIP_LINEAR;
    // Clamping covers taps that fall below 0. The upper side is limited in the shader by min()
    // with g_Scale.zw, because the used part of a texture may end before its edge.
    sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
    sampler.ComparisonFunc = D3D12_COMPARISON_FUNC_ALWAYS;
    sampler.BorderColor = D3D12_STATIC_BORDER_COLOR_TRANSPARENT_BLACK;
    sampler.MinLOD = 0;
    sampler.MaxLOD = FLT_MAX;
    sampler.ShaderRegister = 0;
    sampler.ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    D3D12_ROOT_SIGNATURE_DESC rs{};
    rs.NumParameters = 2;
    rs.pParameters = params;
    rs.NumStaticSamplers = 1;
    rs.pStaticSamplers = &sampler;
    // The input assembler flag is not set, which fits pipelines without an input layout. Adding
    // vertex buffers would need it.
    rs.Flags = D3D12_ROOT_SIGNATURE_FLAG_DENY_HULL_SHADER_ROOT_ACCESS |
               D3D12_ROOT_SIGNATURE_FLAG_DENY_DOMAIN_SHADER_ROOT_ACCESS |
               D3D12_ROOT_SIGNATURE_FLAG_DENY_GEOMETRY_SHADER_ROOT_ACCESS;
    Com<ID3DBlob> blob, errors;
    // params, range and sampler are referred to by pointer, so they have to be alive until this
    // call has serialised them.
    if (FAILED(D3D12SerializeRootSignature(&rs, D3D_ROOT_SIGNATURE_VERSION_1, &blob, &errors))) {
        error = "the blur root signature was refused: " +
                (errors ? std::string(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize())
                        : std::string("?"));
        return false;
    }
    if (FAILED(device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                           IID_PPV_ARGS(&r.root_signature)))) {
        error = "the blur root signature could not be made";
        return false;
    }

    // PSDown averages four taps placed diagonally around the pixel, at plus and minus g_Step.zw.
    // This state and the next write 16-bit float, so the render targets of those passes must have
    // that format.
    D3D12_GRAPHICS_PIPELINE_STATE_DESC pd =
        full_screen_state(r.root_signature.Get(), vs, down, DXGI_FORMAT_R16G16B16A16_FLOAT);
    if (FAILED(device->CreateGraphicsPipelineState(&pd, IID_PPV_ARGS(&r.down)))) {
        error = "the blur's downsample state could not be made";
        return false;
    }
    // PSBlur takes a centre tap and up to 11 mirrored pairs along g_Step.xy, with offset and
    // weight packed two taps to a float4. With a count of 3, saturate(3 - 1) and saturate(3 - 2)
    // are 1 and saturate(3 - 3) is 0, so the centre and two pairs count. The shader does not
    // normalise: brightness holds only if the centre weight plus twice the pair weights is 1.
    pd = full_screen_state(r.root_signature.Get(), vs, blur, DXGI_FORMAT_R16G16B16A16_FLOAT);
    if (FAILED(device->CreateGraphicsPipelineState(&pd, IID_PPV_ARGS(&r.blur)))) {
        error = "the blur's blur state could not be made";
        return false;
    }
    // PSComposite scales saturation by g_Misc.y (0 is grey, 1 unchanged) and uses the signed
    // distance d to a rounded rectangle as coverage: d = -0.5 gives alpha 1, the edge 0.5, and d =
    // 0.5 gives 0. The radius is capped at half the shorter side, so 30 on a 100 by 40 rectangle
    // becomes 20.
    pd = full_screen_state(r.root_signature.Get(), vs, composite, target_format);
    D3D12_RENDER_TARGET_BLEND_DESC& b = pd.BlendState.RenderTarget[0];
    b.BlendEnable = TRUE;
    // The shader's colour is not multiplied by alpha, so the blend does it here. Alpha uses ONE so
    // that an opaque target stays opaque: with coverage 0.25, 0.25 + 1 * 0.75 = 1.
    b.SrcBlend = D3D12_BLEND_SRC_ALPHA;
    b.DestBlend = D3D12_BLEND_INV_SRC_ALPHA;
    b.SrcBlendAlpha = D3D12_BLEND_ONE;
    b.DestBlendAlpha = D3D12_BLEND_INV_SRC_ALPHA;
    if (FAILED(device->CreateGraphicsPipelineState(&pd, IID_PPV_ARGS(&r.composite)))) {
        error = "the blur's composite state could not be made";
        return false;
    }

    D3D12_DESCRIPTOR_HEAP_DESC hd{};
    hd.Type = D3D12_DESCRIPTOR_HEAP_TYPE_RTV;
    hd.NumDescriptors = 2;
    if (FAILED(device->CreateDescriptorHeap(&hd, IID_PPV_ARGS(&r.rtv_heap)))) {
        error = "the blur's view heap could not be made";
        return false;
    }
    const D3D12_CPU_DESCRIPTOR_HANDLE start = r.rtv_heap->GetCPUDescriptorHandleForHeapStart();
    // The distance between descriptors differs between devices, so it has to be asked for.
    const UINT step = device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    // Only textures 1 and 2 get a place in this heap. These are just addresses: a render target
    // view still has to be written there before use. They belong to rtv_heap and are lost with it.
    r.textures[1].rtv_cpu = start;
    r.textures[2].rtv_cpu = {start.ptr + step};
    return true;
}

}  // namespace

// The same static text that compile() uses, so it stays valid for the whole run and must not be
// freed.
const char* blur_shader_text() { return kShader; }

bool create_blur_objects(BlurResources& record, ID3D12Device* device, DXGI_FORMAT target_format,
                         std::string& error) {
    // composite is enough as a test because a failed build leaves nothing behind. A finished
    // record keeps the target format it was built with, so a new target_format takes effect only
    // after a release.
    if (record.composite) return true;
    // Clears leftovers first, so that make_objects() starts from an empty record.
    release_blur_objects(record, nullptr);
    if (!device) {
        error = "no device";
        return false;
    }
    if (make_objects(record, device, target_format, error)) return true;
    release_blur_objects(record, nullptr);
    return false;
}

// Leaves the record empty, and calling it again does no harm. Without a core the references go at
// once, so the GPU must have finished with the objects by then.
void release_blur_objects(BlurResources& record, eng::Core* core) {
    // The wrapper takes a reference of its own, which moves into the deferred queue. The record
    // can then reset its pointer while the object lives on until the queue lets it go. A slot of
    // -1 means there is no descriptor slot to hand over.
    auto drop = [core](Com<IUnknown> object, int32_t slot) {
        if (!object && slot < 0) return;
        if (core) core->releases.defer(std::move(object), slot);
        // Without a core the object goes as the last reference leaves here.
    };
    for (BlurTexture& t : record.textures) {
        // A texture can hold a descriptor slot without a resource, and the slot still has to be
        // passed on.
        if (t.resource || t.srv_slot >= 0) drop(Com<IUnknown>(t.resource.Get()), t.srv_slot);
        // Resets the slot and the view address along with the resource, so nothing points into the
        // heap released below.
        t = BlurTexture{};
    }
    drop(Com<IUnknown>(record.root_signature.Get()), -1);
    drop(Com<IUnknown>(record.down.Get()), -1);
    drop(Com<IUnknown>(record.blur.Get()), -1);
    drop(Com<IUnknown>(record.composite.Get()), -1);
    drop(Com<IUnknown>(record.rtv_heap.Get()), -1);
    record.root_signature.Reset();
    record.down.Reset();
    record.blur.Reset();
    record.composite.Reset();
    record.rtv_heap.Reset();
}

// True as soon as the record holds any object, even a lone texture. It tells whether there is
// something to release, not whether the set is complete.
bool blur_objects_made(const BlurResources& record) {
    if (record.root_signature || record.down || record.blur || record.composite || record.rtv_heap) return true;
    for (const BlurTexture& t : record.textures)
        if (t.resource) return true;
    return false;
}

}  // namespace Tessel
