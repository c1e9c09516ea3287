// The enumerant numbers the portable rules use, checked against the system's headers.
#include <d3d11.h>
#include <d3d12.h>

#include "Engine/Render/d3d_rules.h"

namespace eng::d3d::value {

// The portable rules keep their own numbers so that they build without the Windows headers; a
// wrong one stops the build here instead of selecting another format at run time. Both APIs use
// the same DXGI enumeration, so one comparison per format is enough.
static_assert(format_rgba32f == DXGI_FORMAT_R32G32B32A32_FLOAT);
static_assert(format_rgb32f == DXGI_FORMAT_R32G32B32_FLOAT);
static_assert(format_rgba16f == DXGI_FORMAT_R16G16B16A16_FLOAT);
static_assert(format_rg32f == DXGI_FORMAT_R32G32_FLOAT);
static_assert(format_r11g11b10f == DXGI_FORMAT_R11G11B10_FLOAT);
static_assert(format_rgba8_unorm == DXGI_FORMAT_R8G8B8A8_UNORM);
static_assert(format_rgba8_uint == DXGI_FORMAT_R8G8B8A8_UINT);
static_assert(format_rg16f == DXGI_FORMAT_R16G16_FLOAT);
// The typeless format and the two after it belong together: the texture is created typeless, then
// viewed as depth or as red.
static_assert(format_r32_typeless == DXGI_FORMAT_R32_TYPELESS);
static_assert(format_d32f == DXGI_FORMAT_D32_FLOAT);
static_assert(format_r32f == DXGI_FORMAT_R32_FLOAT);
// The same trio for 24-bit depth with stencil; the shader view reads only the depth bits.
static_assert(format_r24g8_typeless == DXGI_FORMAT_R24G8_TYPELESS);
static_assert(format_d24s8 == DXGI_FORMAT_D24_UNORM_S8_UINT);
static_assert(format_r24_x8 == DXGI_FORMAT_R24_UNORM_X8_TYPELESS);
static_assert(format_r16f == DXGI_FORMAT_R16_FLOAT);
static_assert(format_r8_unorm == DXGI_FORMAT_R8_UNORM);
static_assert(format_bc1 == DXGI_FORMAT_BC1_UNORM);
static_assert(format_bc2 == DXGI_FORMAT_BC2_UNORM);
static_assert(format_bc3 == DXGI_FORMAT_BC3_UNORM);

// Each API declares its own blend enumeration, and fill_blend casts one number to either, so both
// have to agree.
static_assert(blend_zero == D3D11_BLEND_ZERO && blend_zero == D3D12_BLEND_ZERO);
static_assert(blend_one == D3D11_BLEND_ONE && blend_one == D3D12_BLEND_ONE);
static_assert(blend_src_colour == D3D11_BLEND_SRC_COLOR && blend_src_colour == D3D12_BLEND_SRC_COLOR);
static_assert(blend_src_alpha == D3D11_BLEND_SRC_ALPHA && blend_src_alpha == D3D12_BLEND_SRC_ALPHA);
static_assert(blend_inv_src_alpha == D3D11_BLEND_INV_SRC_ALPHA &&
              blend_inv_src_alpha == D3D12_BLEND_INV_SRC_ALPHA);
static_assert(blend_dest_colour == D3D11_BLEND_DEST_COLOR && blend_dest_colour == D3D12_BLEND_DEST_COLOR);
static_assert(blend_op_add == D3D11_BLEND_OP_ADD && blend_op_add == D3D12_BLEND_OP_ADD);
static_assert(blend_op_rev_subtract == D3D11_BLEND_OP_REV_SUBTRACT &&
              blend_op_rev_subtract == D3D12_BLEND_OP_REV_SUBTRACT);
// The Direct3D 12 names gain a MODE, but fill_raster relies on the numbers being the same.
static_assert(cull_none == D3D11_CULL_NONE && cull_none == D3D12_CULL_MODE_NONE);
static_assert(cull_front == D3D11_CULL_FRONT && cull_front == D3D12_CULL_MODE_FRONT);
static_assert(cull_back == D3D11_CULL_BACK && cull_back == D3D12_CULL_MODE_BACK);
static_assert(fill_wireframe == D3D11_FILL_WIREFRAME && fill_solid == D3D12_FILL_MODE_SOLID);
// fill_sampler uses one address mode for all three axes of either API's sampler description.
static_assert(address_wrap == D3D11_TEXTURE_ADDRESS_WRAP && address_wrap == D3D12_TEXTURE_ADDRESS_MODE_WRAP);
static_assert(address_clamp == D3D11_TEXTURE_ADDRESS_CLAMP &&
              address_clamp == D3D12_TEXTURE_ADDRESS_MODE_CLAMP);
static_assert(address_border == D3D11_TEXTURE_ADDRESS_BORDER &&
              address_border == D3D12_TEXTURE_ADDRESS_MODE_BORDER);
// filter11 and filter12 choose from these same numbers, and fill_sampler casts the choice
// unchanged.
static_assert(filter_point == D3D11_FILTER_MIN_MAG_MIP_POINT && filter_point == D3D12_FILTER_MIN_MAG_MIP_POINT);
static_assert(filter_linear == D3D11_FILTER_MIN_MAG_MIP_LINEAR &&
              filter_linear == D3D12_FILTER_MIN_MAG_MIP_LINEAR);
static_assert(filter_anisotropic == D3D11_FILTER_ANISOTROPIC && filter_anisotropic == D3D12_FILTER_ANISOTROPIC);
// A comparison filter works together with the comparison function, which fill_sampler sets to
// less-equal when compare is asked for.
static_assert(filter_compare_linear_mip_point == D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT &&
              filter_compare_linear_mip_point == D3D12_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT);
static_assert(compare_never == D3D11_COMPARISON_NEVER && compare_less_equal == D3D12_COMPARISON_FUNC_LESS_EQUAL);
// The D3D_ topologies are common to both APIs, so they are compared once.
static_assert(topology_line_list == D3D_PRIMITIVE_TOPOLOGY_LINELIST);
static_assert(topology_triangle_list == D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
static_assert(topology_triangle_strip == D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
// Only Direct3D 12 has topology types: its pipeline fixes line or triangle, and the exact topology
// is set on the command list.
static_assert(topology_type_line == D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE);
static_assert(topology_type_triangle == D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE);
// Bind flags exist only in Direct3D 11, so there is no second side to compare.
static_assert(bind_vertex == D3D11_BIND_VERTEX_BUFFER && bind_index == D3D11_BIND_INDEX_BUFFER &&
              bind_constant == D3D11_BIND_CONSTANT_BUFFER);

}  // namespace eng::d3d::value
