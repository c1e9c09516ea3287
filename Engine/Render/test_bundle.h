#pragma once
// A small hand-written shader bundle for the device's tests and benchmark, written to the
// conventions the world renderer's generator follows (dev_Flip, in_var_ names, combined samplers,
// "type_" uniform blocks).
#include "Engine/Render/shader_bundle.h"

namespace eng::test {

// Vertex stage with vertex input: POSITION and an index-less TEXCOORD (the device falls back to
// it for TEXCOORD0), moved by Obj.offset.
inline constexpr const char* kVsQuad = R"(#version 300 es
uniform highp vec4 dev_Flip;
layout(std140) uniform type_Obj { highp vec4 offset; highp vec4 tint; } Obj;
in highp vec3 in_var_POSITION;
in highp vec2 in_var_TEXCOORD;
out highp vec2 v_TEXCOORD;
void main() {
    gl_Position = vec4(in_var_POSITION + Obj.offset.xyz, 1.0);
    v_TEXCOORD = in_var_TEXCOORD;
    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
    gl_Position.y = gl_Position.y * dev_Flip.x;
}
)";

// A full-target triangle made from the vertex number, clockwise on screen (a front face);
// v_TEXCOORD is 0,0 at the top-left.
inline constexpr const char* kVsFull = R"(#version 300 es
uniform highp vec4 dev_Flip;
out highp vec2 v_TEXCOORD;
void main() {
    highp vec2 p = vec2(float(gl_VertexID & 2), float((gl_VertexID << 1) & 2));
    gl_Position = vec4(p * 2.0 - 1.0, 0.5, 1.0);
    v_TEXCOORD = vec2(p.x, 1.0 - p.y);
    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
    gl_Position.y = gl_Position.y * dev_Flip.x;
}
)";

inline constexpr const char* kPsTint = R"(#version 300 es
precision mediump float;
precision highp int;
uniform highp vec4 dev_Flip;
layout(std140) uniform type_Obj { highp vec4 offset; highp vec4 tint; } Obj;
uniform highp sampler2D SPIRV_Cross_CombinedTexSamp;
in highp vec2 v_TEXCOORD;
out highp vec4 out_var_SV_Target;
void main() { out_var_SV_Target = texture(SPIRV_Cross_CombinedTexSamp, v_TEXCOORD) * Obj.tint; }
)";

inline constexpr const char* kPsSolid = R"(#version 300 es
precision mediump float;
precision highp int;
layout(std140) uniform type_Obj { highp vec4 offset; highp vec4 tint; } Obj;
out highp vec4 out_var_SV_Target;
void main() { out_var_SV_Target = Obj.tint; }
)";

inline constexpr const char* kPsShow = R"(#version 300 es
precision mediump float;
precision highp int;
uniform highp sampler2D SPIRV_Cross_CombinedTexPnt;
in highp vec2 v_TEXCOORD;
out highp vec4 out_var_SV_Target;
void main() { out_var_SV_Target = texture(SPIRV_Cross_CombinedTexPnt, v_TEXCOORD); }
)";

inline constexpr const char* kPsShowAlpha = R"(#version 300 es
precision mediump float;
precision highp int;
uniform highp sampler2D SPIRV_Cross_CombinedTexPnt;
in highp vec2 v_TEXCOORD;
out highp vec4 out_var_SV_Target;
void main() {
    highp float a = texture(SPIRV_Cross_CombinedTexPnt, v_TEXCOORD).a;
    out_var_SV_Target = vec4(a, a, a, 1.0);
}
)";

// Samples the cube face that Obj.offset points at.
inline constexpr const char* kPsCube = R"(#version 300 es
precision mediump float;
precision highp int;
layout(std140) uniform type_Obj { highp vec4 offset; highp vec4 tint; } Obj;
uniform highp samplerCube SPIRV_Cross_CombinedCubePnt;
out highp vec4 out_var_SV_Target;
void main() { out_var_SV_Target = texture(SPIRV_Cross_CombinedCubePnt, Obj.offset.xyz); }
)";

// Red from T0 (through Lin), green from T (through Samp).
inline constexpr const char* kPsTwo = R"(#version 300 es
precision mediump float;
precision highp int;
uniform highp sampler2D SPIRV_Cross_CombinedT0Lin;
uniform highp sampler2D SPIRV_Cross_CombinedTSamp;
in highp vec2 v_TEXCOORD;
out highp vec4 out_var_SV_Target;
void main() {
    out_var_SV_Target = vec4(texture(SPIRV_Cross_CombinedT0Lin, v_TEXCOORD).r,
                             texture(SPIRV_Cross_CombinedTSamp, v_TEXCOORD).g, 0.0, 1.0);
}
)";

// Needs OpenGL ES 3.1 (its own version line); a 300 vertex stage must be lifted to link with it.
inline constexpr const char* kPs310 = R"(#version 310 es
precision mediump float;
precision highp int;
in highp vec2 v_TEXCOORD;
layout(location = 0) out highp vec4 out_var_SV_Target;
void main() { out_var_SV_Target = vec4(0.0, 0.0, 1.0, 1.0); }
)";

inline constexpr const char* kPsBroken = R"(#version 300 es
precision mediump float;
out highp vec4 out_var_SV_Target;
void main() { out_var_SV_Target = no_such_thing; }
)";

inline constexpr GlslEntry kEntries[] = {
    {"ps_310", kPs310, 310},
    {"ps_broken", kPsBroken, 300},
    {"ps_cube", kPsCube, 300},
    {"ps_show", kPsShow, 300},
    {"ps_show_alpha", kPsShowAlpha, 300},
    {"ps_solid", kPsSolid, 300},
    {"ps_tint", kPsTint, 300},
    {"ps_two", kPsTwo, 300},
    {"vs_full", kVsFull, 300},
    {"vs_quad", kVsQuad, 300},
};

inline constexpr ShaderBundle kBundle = {
    "test",
    "",
    kEntries,
    sizeof kEntries / sizeof kEntries[0],
    "t:Tex=0,Cube=1,T0=2,T=3;s:Samp=0,Lin=1,Pnt=2;b:type_Obj=1",
    nullptr,
    0,
};

// Matches type_Obj.
struct ObjConstants {
    float offset[4] = {0, 0, 0, 0};
    float tint[4] = {1, 1, 1, 1};
};

}  // namespace eng::test
