#pragma once
// What the Direct3D 11 and 12 devices fill alike: their state descriptions have the same fields
// and enumerant numbers (d3d_values_win32.cpp checks the numbers), so one template fills either;
// and the debug layer's stored messages, read and logged the same way from either info queue.
#include <cstdint>
#include <vector>

#include "Engine/Core/log.h"
#include "Engine/Render/d3d_rules.h"
#include "Engine/Render/device.h"

namespace eng::d3d {

// Target 0 blends as asked; every target writes as its bit of the mask says (the first four).
template <class Desc>
void fill_blend(Desc& bd, const BlendDesc& desc) {
    using Factor = decltype(bd.RenderTarget[0].SrcBlend);
    using Op = decltype(bd.RenderTarget[0].BlendOp);
    bd.AlphaToCoverageEnable = desc.alpha_to_coverage != 0;
    bd.IndependentBlendEnable = 1;
    for (int i = 0; i < 8; ++i) {
        auto& t = bd.RenderTarget[i];
        t.SrcBlend = t.SrcBlendAlpha = Factor(value::blend_one);
        t.DestBlend = t.DestBlendAlpha = Factor(value::blend_zero);
        t.BlendOp = t.BlendOpAlpha = Op(value::blend_op_add);
        t.RenderTargetWriteMask = (i < 4 && (desc.write_mask >> i & 1)) ? 0xF : 0;
    }
    auto& t0 = bd.RenderTarget[0];
    t0.BlendEnable = desc.enable != 0;
    t0.SrcBlend = Factor(blend_factor(uint8_t(desc.src_colour)));
    t0.DestBlend = Factor(blend_factor(uint8_t(desc.dst_colour)));
    t0.BlendOp = Op(blend_op(desc.colour_op));
    t0.SrcBlendAlpha = Factor(blend_factor(uint8_t(desc.src_alpha)));
    t0.DestBlendAlpha = Factor(blend_factor(uint8_t(desc.dst_alpha)));
    t0.BlendOpAlpha = Op(blend_op(desc.alpha_op));
}

template <class Desc>
void fill_raster(Desc& rd, const RasterDesc& desc) {
    rd.FillMode = decltype(rd.FillMode)(desc.wireframe ? value::fill_wireframe : value::fill_solid);
    rd.CullMode = decltype(rd.CullMode)(cull_mode(desc.cull));
    rd.FrontCounterClockwise = 0;
    rd.DepthBiasClamp = desc.bias_clamp;
    rd.SlopeScaledDepthBias = desc.slope_bias;
    rd.DepthClipEnable = 1;
}

template <class Desc>
void fill_depth(Desc& dd, const DepthDesc& desc) {
    dd.DepthEnable = desc.test != 0;
    dd.DepthWriteMask = decltype(dd.DepthWriteMask)(desc.write ? 1 : 0);  // ALL : ZERO
    dd.DepthFunc = decltype(dd.DepthFunc)(value::compare_less_equal);
}

// filter: the API's own (filter11 or filter12 of the rules).
template <class Desc>
void fill_sampler(Desc& sd, const SamplerDesc& desc, uint32_t filter) {
    sd.Filter = decltype(sd.Filter)(filter);
    sd.ComparisonFunc = decltype(sd.ComparisonFunc)(desc.compare ? value::compare_less_equal : value::compare_never);
    sd.AddressU = sd.AddressV = sd.AddressW = decltype(sd.AddressU)(address_mode(desc.address));
    sd.MaxAnisotropy = anisotropy(desc.max_anisotropy);
    for (float& c : sd.BorderColor) c = 1.0f;
    sd.MinLOD = 0;
    sd.MaxLOD = 3.402823466e+38f;
}

// Every stored message of the info queue, each id logged at most as often as counts allows,
// then the queue emptied. error_severity: the API's error level (corruption and error log as
// errors, the rest as warnings).
template <class Message, class Queue>
void drain_messages(Queue* queue, MessageCounts& counts, const char* api, int error_severity) {
    if (!queue) return;
    const uint64_t n = queue->GetNumStoredMessages();
    std::vector<uint8_t> storage;
    for (uint64_t i = 0; i < n; ++i) {
        SIZE_T size = 0;
        if (FAILED(queue->GetMessage(i, nullptr, &size)) || size == 0) continue;
        storage.assign(size, 0);
        auto* m = reinterpret_cast<Message*>(storage.data());
        if (FAILED(queue->GetMessage(i, m, &size))) continue;
        if (!counts.should_log(int64_t(m->ID))) continue;
        const log::Level level = int(m->Severity) <= error_severity ? log::error : log::warn;
        log::print(level, "%s debug: %.*s", api, int(m->DescriptionByteLength), m->pDescription);
    }
    queue->ClearStoredMessages();
}

}  // namespace eng::d3d
