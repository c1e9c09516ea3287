// The world's shaders: lightmapped levels and props, the sky box, skinned models, debug lines,
// sprites and marks, and the depth of the soldiers' shadows.
//
// Conventions of the whole set: row vectors and row-major matrices (a point is
// position x World x ViewProj); clip depth 0 at the near plane, 1 at the far plane; Y up;
// centimetres; linear colours 0..1. Tools/shaders_gen turns every entry point below into a GLSL ES
// text of the bundle "world"; the texts are regenerated from this file, never edited.

cbuffer Frame : register(b0) {
    row_major float4x4 ViewProj;  // view x projection of the camera drawing now
    float4 CameraPos;             // xyz the eye; w the world clock (s)
    float4 SunDir;                // the way sunlight travels, unit
    float4 SunColour;
    float4 Ambient;               // w the exposure
    float4 FogColour;             // w density per cm (0: none)
    float4 Params;                // x lightmap gain, y saturation, z gamma
    float4 GradeSun;              // rgb ink on bright bake, w low knee
    float4 GradeShade;            // rgb ink on baked shade, w high knee
    float4 GradeFill;             // rgb fill, w 1 when the hour's grade is on
    float4 GradeMisc;             // x unlit multiplier, y saturation, z bake exposure
    float4 SkyZenith;             // w how far the box takes the gradient's colour
    float4 SkyHorizon;            // w the box's gain
    float4 SkyExtra;              // x gradient instead of box, y stars, z moon
    float4 MoonDir;
    float4 FidSky;                // x cloud cover, y water as water, z sky top bound
    row_major float4x4 SunViewProj;
    float4 ShadowP;               // x strength, y one texel in uv, z depth bias
};

cbuffer Object : register(b1) {
    row_major float4x4 World;
    float4 Tint;
    float4 Flags;  // x lightmapped, y alpha-test threshold (<0 none), z unlit, w skinned / water
    float4 Extra;  // x rim, y flash, z shine, w roughness
};

Texture2D Tex : register(t0);
Texture2D Lightmap : register(t1);
Texture2D SkyTop : register(t2);
Texture2D<float> ShadowMap : register(t3);
// The skinning matrices, a bone a row of four texels (its matrix's rows). A plain load: every back
// end reads it directly, where a constant buffer indexed by a vertex's bone is copied whole.
Texture2D<float4> BoneTex : register(t4);
SamplerState Samp : register(s0);
SamplerState LmSamp : register(s1);
SamplerComparisonState ShadowSamp : register(s2);

// ---------------------------------------------------------------------------------------------
// Shared functions

float Luma(float3 c) { return dot(c, float3(0.299, 0.587, 0.114)); }

bool GradeOn() { return GradeFill.w >= 0.5; }

// How much of the map's sun gets past the soldiers to p: 1 in the open, down to 1 - strength
// behind one. Nothing of the shadow map is read while the strength is zero.
float SoldierShadow(float3 p) {
    if (ShadowP.x <= 0.001) return 1.0;
    float4 s = mul(float4(p, 1.0), SunViewProj);
    float3 q = s.xyz / s.w;
    if (abs(q.x) > 1.0 || abs(q.y) > 1.0 || q.z < 0.0 || q.z > 1.0) return 1.0;
    float2 uv = float2(q.x * 0.5 + 0.5, -q.y * 0.5 + 0.5);
    float ref = q.z - ShadowP.z;
    float lit = 0.0;
    // A 4 x 4 grid of taps, one loop so that every compiler unrolls it.
    [unroll] for (int k = 0; k < 16; ++k) {
        float2 o = (float2(k & 3, k >> 2) - 1.5) * ShadowP.y;
        lit += ShadowMap.SampleCmpLevelZero(ShadowSamp, uv + o, ref);
    }
    lit *= 1.0 / 16.0;
    // The shadow fades out over the last 15% of the sun's square.
    float edge = 1.0 - saturate((max(abs(q.x), abs(q.y)) - 0.85) / 0.15);
    return 1.0 - ShadowP.x * (1.0 - lit) * edge;
}

// An integer hash of p's lattice cell: neighbouring cells are uncorrelated. Negative cells go
// through a signed integer so the conversion is defined.
float hash21(float2 p) {
    uint2 q = asuint(int2(floor(p)));
    uint h = (q.x * 1597334673u) ^ (q.y * 3812015801u);
    h *= 1597334673u;
    return float(h) * (1.0 / 4294967295.0);
}

float vnoise(float2 p) {
    float2 i = floor(p);
    float2 f = p - i;
    float2 u = f * f * (3.0 - 2.0 * f);
    float a = hash21(i);
    float b = hash21(i + float2(1.0, 0.0));
    float c = hash21(i + float2(0.0, 1.0));
    float d = hash21(i + float2(1.0, 1.0));
    return lerp(lerp(a, b, u.x), lerp(c, d, u.x), u.y);
}

float fbm(float2 p) {
    float sum = 0.0;
    float amplitude = 0.5;
    [unroll] for (int i = 0; i < 5; ++i) {
        sum += vnoise(p) * amplitude;
        p = p * 2.03 + 17.1;
        amplitude *= 0.5;
    }
    return sum;
}

// Baked light graded to the hour: the bright bake takes the sun's ink, its shade the shade's
// ink, and the fill reaches the corners the bake left black.
float3 GradeBaked(float3 light) {
    if (!GradeOn()) return light;
    light *= GradeMisc.z;
    float t = smoothstep(GradeSun.w, GradeShade.w, Luma(light));
    return light * lerp(GradeShade.rgb, GradeSun.rgb, t) + GradeFill.rgb;
}

// The last steps of every lit colour: exposure, saturation, gamma, fog.
float3 Finish(float3 c, float3 p) {
    c *= Ambient.w;
    float saturation = Params.y * (GradeOn() ? GradeMisc.y : 1.0);
    c = lerp(Luma(c).xxx, c, saturation);
    c = pow(max(c, 0.0), Params.z);
    if (FogColour.w > 0.0) {
        float d = distance(CameraPos.xyz, p) * FogColour.w;
        c = lerp(c, FogColour.rgb, saturate(1.0 - exp(-d * d)));
    }
    return c;
}

// Octahedral normal in 0..1.
float2 PackNormal(float3 n) {
    n /= abs(n.x) + abs(n.y) + abs(n.z);
    float2 o = n.xz;
    if (n.y < 0.0) {
        o = float2(1.0 - abs(n.z), 1.0 - abs(n.x));
        o.x = n.x >= 0.0 ? o.x : -o.x;
        o.y = n.z >= 0.0 ? o.y : -o.y;
    }
    return o * 0.5 + 0.5;
}

// The levels are modelled facing both ways: both normals are turned toward the eye, and the
// face normal stands in where the vertex normal is unusable (a mesh exported without normals).
float3 SurfaceNormal(float3 vertex_normal, float3 face_normal, float3 p) {
    float3 v = normalize(CameraPos.xyz - p);
    float3 n = normalize(vertex_normal + 1e-6);
    if (dot(n, v) < 0.0) n = -n;
    float3 f = normalize(face_normal + 1e-7);
    if (dot(f, v) < 0.0) f = -f;
    if (dot(n, f) < 0.3) n = f;
    return n;
}

float3 Stars(float3 d) {
    float3 p = d * 420.0;
    float3 cell = floor(p);
    float h = frac(sin(dot(cell, float3(12.9898, 78.233, 37.719))) * 43758.5453);
    if (h < 0.9965) return 0.0.xxx;
    float3 core3 = saturate(1.0 - abs(frac(p) - 0.5) * 2.6);
    float core = core3.x * core3.y * core3.z;
    return (core * core * (0.35 + 0.65 * frac(h * 917.3))).xxx;
}

// The hour's sky: the box keeps its light and dark and takes its colour from a zenith-to-horizon
// gradient; under the horizon the hour's haze; then the moon and the stars.
float3 GradeSky(float3 box, float3 d) {
    float3 grad;
    if (d.y < 0.0) {
        grad = lerp(SkyHorizon.rgb, FogColour.rgb * 0.8, saturate(-d.y * 4.0));
    } else {
        grad = lerp(SkyHorizon.rgb, SkyZenith.rgb, pow(saturate(d.y), 0.5));
    }
    float3 recoloured = grad / max(Luma(grad), 0.02) * Luma(box);
    float3 c = lerp(lerp(box, recoloured, SkyZenith.w) * SkyHorizon.w, grad, SkyExtra.x);
    float s = saturate(dot(d, MoonDir.xyz));
    c += float3(0.86, 0.9, 1.0) * smoothstep(0.99955, 0.99968, s) * SkyExtra.z * 1.3;
    c += float3(0.5, 0.56, 0.75) * pow(s, 60.0) * SkyExtra.z * 0.12;
    if (SkyExtra.y > 0.0 && d.y > 0.06) {
        c += Stars(d) * SkyExtra.y * saturate((d.y - 0.06) * 6.0) * saturate(1.0 - Luma(c) * 6.0);
    }
    return c;
}

// Fidelity's cloud layer, in the map's own light, clear of the horizon.
float3 Clouds(float3 c, float3 d) {
    if (FidSky.x <= 0.0 || d.y <= 0.08) return c;
    float2 uv = d.xz / (d.y + 0.12) * 0.55 + float2(1.0, 0.35) * (CameraPos.w * 0.004);
    float n = fbm(uv * 1.6);
    float cover = smoothstep(1.0 - FidSky.x - 0.05, 1.0 - FidSky.x + 0.35, n);
    bool night = SkyExtra.y > 0.0;
    float s = saturate(dot(d, night ? MoonDir.xyz : -SunDir.xyz));
    float3 lit = saturate(Ambient.rgb * 0.75 + SunColour.rgb * 0.6);
    if (GradeOn()) lit *= max(SkyHorizon.w, 0.05) * (night ? 1.6 : 1.0);
    float3 body = lit * (0.5 + 0.5 * n) * (0.75 + 0.9 * pow(s, 6.0));
    return lerp(c, body, cover * saturate((d.y - 0.08) * 5.0) * 0.9);
}

float WaterHeight(float2 q, float t) {
    return vnoise(q + t * float2(0.21, 0.09)) + 0.5 * vnoise(q * 2.3 - t * float2(0.16, 0.27)) +
           0.25 * vnoise(q * 5.1 + t * float2(0.3, -0.2));
}

// Calmer far off, where smaller ripples would only sparkle.
float3 WaterNormal(float3 p) {
    float2 q = p.xz * 0.011;
    float t = CameraPos.w;
    float e = 0.12;
    float h = WaterHeight(q, t);
    float hx = WaterHeight(q + float2(e, 0.0), t);
    float hz = WaterHeight(q + float2(0.0, e), t);
    float calm = 1.0 / (1.0 + distance(CameraPos.xyz, p) * 0.0006);
    return normalize(float3((h - hx) * 0.55 * calm, 1.0, (h - hz) * 0.55 * calm));
}

// What water mirrors: the sky box's top face along the reflected ray (its rim for a ray that
// would leave by a side), or the shade's light when no sky is bound.
float3 WaterSky(float3 r) {
    if (FidSky.z < 0.5) return Ambient.rgb * 0.55;
    r.y = max(r.y, 0.04);
    r = normalize(r);
    float3 sky = SkyTop.Sample(LmSamp, saturate(r.xz / r.y * 0.5 + 0.5)).rgb;
    if (GradeOn()) sky = GradeSky(sky, r);
    return Clouds(sky, r);
}

// A skinning matrix; an influence on a bone the buffer does not hold counts as the identity.
float4x4 BoneMat(uint i) {
    if (i >= 128u) return float4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    int y = int(i);
    return float4x4(BoneTex.Load(int3(0, y, 0)), BoneTex.Load(int3(1, y, 0)), BoneTex.Load(int3(2, y, 0)),
                    BoneTex.Load(int3(3, y, 0)));
}

float4x4 SkinMat(uint4 bones, float4 weights) {
    return BoneMat(bones.x) * weights.x + BoneMat(bones.y) * weights.y +
           BoneMat(bones.z) * weights.z + BoneMat(bones.w) * weights.w;
}

void AlphaTest(float a) {
    if (Flags.y >= 0.0 && a < Flags.y) discard;
}

// ---------------------------------------------------------------------------------------------
// Level geometry and props

struct LevelIn {
    float3 position : POSITION;
    float3 normal : NORMAL;
    float2 uv0 : TEXCOORD0;
    float2 uv1 : TEXCOORD1;
};

struct LevelOut {
    float4 clip : SV_Position;
    float2 uv0 : TEXCOORD0;
    float2 uv1 : TEXCOORD1;
    float3 normal : NORMAL;
    float3 world : WORLDPOS;
};

struct LevelPixel {
    // First, as the vertex stage writes it: Direct3D links the stages by register.
    float4 clip : SV_Position;
    float2 uv0 : TEXCOORD0;
    float2 uv1 : TEXCOORD1;
    float3 normal : NORMAL;
    float3 world : WORLDPOS;
};

struct GOut {
    float4 c : SV_Target0;      // the picture, as the plain shader writes it
    float4 surf : SV_Target1;   // rg octahedral normal, b shine, a roughness
    float4 albedo : SV_Target2; // rgb own colour, a 0 unlit, else 0.1 + 0.9 x sun reach
};

LevelOut vs_level(LevelIn i) {
    LevelOut o;
    float4 w = mul(float4(i.position, 1.0), World);
    o.clip = mul(w, ViewProj);
    o.uv0 = i.uv0;
    o.uv1 = i.uv1;
    o.normal = mul(float4(i.normal, 0.0), World).xyz;
    o.world = w.xyz;
    return o;
}

// The light on a level surface, with how far the bake or the surface's turn says it is sunlit.
float3 LevelLight(LevelPixel i, out float sunlit, out float reach) {
    if (Flags.x > 0.5) {
        float3 baked = Lightmap.Sample(LmSamp, i.uv1).rgb * Params.x;
        sunlit = smoothstep(0.7, 1.3, Luma(baked));
        reach = smoothstep(0.3, 0.75, Luma(baked));
        return GradeBaked(baked);
    }
    if (Flags.z > 0.5) {
        sunlit = 0.0;
        reach = 0.0;
        return (GradeOn() ? GradeMisc.x : 1.0).xxx;
    }
    float s = saturate(dot(normalize(i.normal), -SunDir.xyz));
    sunlit = s;
    reach = s;
    return Ambient.rgb + SunColour.rgb * s;
}

float4 ps_level(LevelPixel i) : SV_Target {
    float4 base = Tex.Sample(Samp, i.uv0);
    AlphaTest(base.a);
    float sunlit, reach;
    float3 light = LevelLight(i, sunlit, reach);
    // A soldier's shadow takes the sun away only where the bake left sun.
    light *= lerp(1.0, SoldierShadow(i.world), reach);
    float3 c = base.rgb * light * Tint.rgb;
    return float4(Finish(c, i.world), base.a * Tint.a);
}

GOut ps_level_g(LevelPixel i) {
    // Before any discard: derivatives in a quad with discarded pixels are undefined on some cards.
    float3 face = cross(ddy(i.world), ddx(i.world));
    float4 base = Tex.Sample(Samp, i.uv0);
    AlphaTest(base.a);
    float sunlit, reach;
    float3 light = LevelLight(i, sunlit, reach);
    float shade = lerp(1.0, SoldierShadow(i.world), reach);
    float3 c = base.rgb * light * shade * Tint.rgb;
    float3 n = SurfaceNormal(i.normal, face, i.world);
    GOut o;
    o.surf = float4(PackNormal(n), Extra.z, Extra.w);
    o.albedo = float4(base.rgb * Tint.rgb, Flags.z > 0.5 ? 0.0 : 0.1 + 0.9 * sunlit * shade);
    if (Flags.w > 0.5 && FidSky.y > 0.5 && n.y > 0.7) {
        // Its face ripples and mirrors the sky the more the lower the eye.
        n = WaterNormal(i.world);
        float3 v = normalize(CameraPos.xyz - i.world);
        float f = 0.02 + 0.98 * pow(1.0 - saturate(dot(n, v)), 5.0);
        c = lerp(c * 0.8, WaterSky(reflect(-v, n)), saturate(f * 0.92 + 0.05));
        o.surf = float4(PackNormal(n), 0.92, 0.08);
        o.albedo.rgb *= 0.4;
    }
    o.c = float4(Finish(c, i.world), base.a * Tint.a);
    return o;
}

// ---------------------------------------------------------------------------------------------
// Sky box

struct SkyIn {
    float3 position : POSITION;
    float2 uv0 : TEXCOORD0;
};

struct SkyOut {
    float4 clip : SV_Position;
    float2 uv0 : TEXCOORD0;
    float3 direction : DIRECTION;
};

struct SkyPixel {
    float4 clip : SV_Position;
    float2 uv0 : TEXCOORD0;
    float3 direction : DIRECTION;
};

SkyOut vs_sky(SkyIn i) {
    SkyOut o;
    float4 c = mul(mul(float4(i.position, 1.0), World), ViewProj);
    o.clip = c.xyww;  // on the far plane
    o.uv0 = i.uv0;
    o.direction = i.position;  // the cube is centred on the eye
    return o;
}

float4 ps_sky(SkyPixel i) : SV_Target {
    float3 c = Tex.Sample(Samp, i.uv0).rgb * Tint.rgb;
    float3 d = normalize(i.direction);
    if (GradeOn()) c = GradeSky(c, d);
    c = Clouds(c, d);
    c *= Ambient.w;
    c = lerp(Luma(c).xxx, c, Params.y);
    // The sky takes no fog.
    return float4(pow(max(c, 0.0), Params.z), 1.0);
}

// ---------------------------------------------------------------------------------------------
// Skinned models

struct ModelIn {
    float3 position : POSITION;
    float3 normal : NORMAL;
    float2 uv0 : TEXCOORD0;
    uint4 bones : BLENDINDICES;
    float4 weights : BLENDWEIGHT;
};

struct ModelOut {
    float4 clip : SV_Position;
    float2 uv0 : TEXCOORD0;
    float3 normal : NORMAL;
    float3 world : WORLDPOS;
};

struct ModelPixel {
    float4 clip : SV_Position;
    float2 uv0 : TEXCOORD0;
    float3 normal : NORMAL;
    float3 world : WORLDPOS;
};

ModelOut vs_model(ModelIn i) {
    ModelOut o;
    float4 p = float4(i.position, 1.0);
    float4 n = float4(i.normal, 0.0);
    if (Flags.w > 0.5) {
        float4x4 skin = SkinMat(i.bones, i.weights);
        p = mul(p, skin);
        n = mul(n, skin);
    }
    float4 w = mul(p, World);
    o.clip = mul(w, ViewProj);
    o.uv0 = i.uv0;
    o.normal = mul(n, World).xyz;
    o.world = w.xyz;
    return o;
}

float3 ModelColour(float4 base, float3 normal, float3 p) {
    float3 n = normalize(normal);
    float facing = dot(n, -SunDir.xyz);
    // Soldiers shadow each other and themselves at half strength, and only the sun's share.
    float sun = saturate(facing) * lerp(1.0, SoldierShadow(p), 0.5);
    float wrap = saturate(facing * 0.5 + 0.5);
    float3 light = Ambient.rgb * (0.65 + 0.35 * wrap) + SunColour.rgb * sun;
    if (Extra.x > 0.0) {
        float3 v = normalize(CameraPos.xyz - p);
        float rim = 1.0 - saturate(dot(n, v));
        light += Extra.x * (GradeOn() ? GradeMisc.x : 1.0) * rim * rim * rim;
    }
    return base.rgb * light * Tint.rgb + Extra.y;
}

float4 ps_model(ModelPixel i) : SV_Target {
    float4 base = Tex.Sample(Samp, i.uv0);
    AlphaTest(base.a);
    return float4(Finish(ModelColour(base, i.normal, i.world), i.world), base.a * Tint.a);
}

GOut ps_model_g(ModelPixel i) {
    float3 face = cross(ddy(i.world), ddx(i.world));
    float4 base = Tex.Sample(Samp, i.uv0);
    AlphaTest(base.a);
    GOut o;
    o.c = float4(Finish(ModelColour(base, i.normal, i.world), i.world), base.a * Tint.a);
    o.surf = float4(PackNormal(SurfaceNormal(i.normal, face, i.world)), Extra.z, Extra.w);
    // The map's sun is in the soldier's own shading already, so none of its glint.
    o.albedo = float4(base.rgb * Tint.rgb, 0.1);
    return o;
}

// ---------------------------------------------------------------------------------------------
// Soldiers' shadow depth (the pass puts the sun's matrix in ViewProj)

struct ShadowOut {
    float4 clip : SV_Position;
    float2 uv0 : TEXCOORD0;
};

struct ShadowPixel {
    float4 clip : SV_Position;
    float2 uv0 : TEXCOORD0;
};

ShadowOut vs_shadow(ModelIn i) {
    ShadowOut o;
    float4 p = float4(i.position, 1.0);
    if (Flags.w > 0.5) p = mul(p, SkinMat(i.bones, i.weights));
    o.clip = mul(mul(p, World), ViewProj);
    o.uv0 = i.uv0;
    return o;
}

// Only depth counts; a cut-out's holes write none.
float4 ps_shadow(ShadowPixel i) : SV_Target {
    if (Flags.y >= 0.0 && Tex.Sample(Samp, i.uv0).a < Flags.y) discard;
    return 0.0.xxxx;
}

// ---------------------------------------------------------------------------------------------
// Lines: debug shapes, collision, tracers

struct LineIn {
    float3 position : POSITION;
    float4 colour : COLOR;
};

struct LineOut {
    float4 clip : SV_Position;
    float4 colour : COLOR;
};

struct LinePixel {
    float4 clip : SV_Position;
    float4 colour : COLOR;
};

LineOut vs_lines(LineIn i) {
    LineOut o;
    o.clip = mul(float4(i.position, 1.0), ViewProj);
    o.colour = i.colour;
    return o;
}

float4 ps_lines(LinePixel i) : SV_Target { return i.colour; }

// ---------------------------------------------------------------------------------------------
// Sprites: quads already placed in the world

struct SpriteIn {
    float3 position : POSITION;
    float2 uv0 : TEXCOORD0;
    float4 colour : COLOR;
};

struct SpriteOut {
    float4 clip : SV_Position;
    float2 uv0 : TEXCOORD0;
    float4 colour : COLOR;
    float3 world : WORLDPOS;
};

struct SpritePixel {
    float4 clip : SV_Position;
    float2 uv0 : TEXCOORD0;
    float4 colour : COLOR;
    float3 world : WORLDPOS;
};

SpriteOut vs_sprite(SpriteIn i) {
    SpriteOut o;
    o.clip = mul(float4(i.position, 1.0), ViewProj);
    o.uv0 = i.uv0;
    o.colour = i.colour;
    o.world = i.position;
    return o;
}

// Added onto what is there: the art sits on black, so black adds nothing.
float4 ps_sprite(SpritePixel i) : SV_Target {
    float4 t = Tex.Sample(Samp, i.uv0) * i.colour;
    float fade = 1.0;
    if (FogColour.w > 0.0) {
        float d = distance(CameraPos.xyz, i.world) * FogColour.w;
        fade = exp(-d * d);
    }
    return float4(t.rgb * t.a * fade, 1.0);
}

// Smoke, blood, bullet holes and the other marks, painted over by their alpha.
float4 ps_sprite_alpha(SpritePixel i) : SV_Target {
    float4 t = Tex.Sample(Samp, i.uv0) * i.colour;
    if (FogColour.w > 0.0) {
        float d = distance(CameraPos.xyz, i.world) * FogColour.w;
        t.rgb = lerp(t.rgb, FogColour.rgb, saturate(1.0 - exp(-d * d)));
    }
    return t;
}
