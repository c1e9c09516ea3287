// The frame pipe's shaders: one full-screen triangle (vs_full) and the pixel passes that finish a
// match picture: linear depth, contact shadow, lights, glints, reflections, the sky body, glow,
// shafts, the final grade, FXAA and the output copy.
//
// Every pass draws vs_full over the bound viewport; its uv runs 0..1 across the viewport,
// top-left first. Tools/shaders_gen turns every entry point into a GLSL ES text of the bundle
// "post"; the texts are regenerated from this file, never edited.

cbuffer Post : register(b0) {
    float4 Dst;      // target width, height, 1/width, 1/height
    float4 Src;      // the same of the pass's source
    float4 Proj;     // tan half fov x, tan half fov y, near, far (cm)
    float4 BloomP;   // threshold, knee, intensity
    float4 AoP;      // radius (cm), strength, bias (cm), power
    float4 Grade;    // saturation, contrast, vignette, sharpen
    float4 Finish;   // curve (0 as drawn, 1 soft, 2 filmic), dither, exposure
    float4 Shaft;    // the sun on the picture (uv), strength
    float4 Counts;   // contact shadow samples, shaft step, reflections' strength
    float4 Rect;     // the part of the target this pass covers (0..1)
    float4 CamR;     // the view's axes in the world
    float4 CamU;
    float4 CamF;
    float4 LightPos; // view space, w reach
    float4 LightCol; // rgb x strength, w pool
    float4 LightAux; // x glint strength, y 1: shines in every direction
    float4 SunV;     // toward the sun in view space, w glint strength
    float4 SunCol;
    float4 SunUp;    // the world's up in view space
    float4 Body;     // tan radius, tan corona reach, corona strength
    float4 BodyCol;  // rgb, w 1 moon picture / 0 sun disc
    float4 BodyUV;   // the moon's phase cell: u, v, width, height
};

Texture2D T0 : register(t0);
Texture2D T1 : register(t1);
Texture2D T2 : register(t2);
Texture2DMS<float4> DepthMS : register(t4);
SamplerState Lin : register(s0);
SamplerState Pnt : register(s1);

struct FullOut {
    float4 clip : SV_Position;
    float2 uv : TEXCOORD0;
};

struct FullPixel {
    float4 pos : SV_Position;
    float2 uv : TEXCOORD0;
};

FullOut vs_full(uint id : SV_VertexID) {
    FullOut o;
    float2 p = float2(2.0 * float(id & 1u), float(id & 2u));
    o.uv = p;
    o.clip = float4(2.0 * p.x - 1.0, 1.0 - 2.0 * p.y, 0.0, 1.0);
    return o;
}

// ---------------------------------------------------------------------------------------------
// Shared functions

static const float kPi = 3.14159265;

float lin_depth(float d) { return Proj.z * Proj.w / (Proj.w - d * (Proj.w - Proj.z)); }

float luma(float3 c) { return dot(c, float3(0.2126, 0.7152, 0.0722)); }

float ign(float2 p) { return frac(52.9829189 * frac(0.06711056 * p.x + 0.00583715 * p.y)); }

float3 view_pos(float2 uv, float z) {
    return float3((2.0 * uv.x - 1.0) * Proj.x * z, (1.0 - 2.0 * uv.y) * Proj.y * z, z);
}

float2 view_to_uv(float3 q) {
    return float2(q.x / (q.z * Proj.x) * 0.5 + 0.5, 0.5 - q.y / (q.z * Proj.y) * 0.5);
}

bool is_sky(float z) { return z > 0.9 * Proj.w; }

float depth_at(float2 uv) { return T0.SampleLevel(Pnt, uv, 0.0).r; }

float3 unpack_normal(float2 e) {
    e = 2.0 * e - 1.0;
    float3 n = float3(e.x, 1.0 - abs(e.x) - abs(e.y), e.y);
    if (n.y < 0.0) {
        n.x = (1.0 - abs(e.y)) * (e.x >= 0.0 ? 1.0 : -1.0);
        n.z = (1.0 - abs(e.x)) * (e.y >= 0.0 ? 1.0 : -1.0);
    }
    return normalize(n);
}

// World normal to view space: the view's axes are its first three columns.
float3 view_normal(float2 e) {
    float3 n = unpack_normal(e);
    return normalize(float3(dot(n, CamR.xyz), dot(n, CamU.xyz), dot(n, CamF.xyz)));
}

float glint(float3 n, float3 l, float3 v, float roughness) {
    float a = roughness * roughness;
    float a2 = max(a * a, 0.00001);
    float3 h = normalize(l + v);
    float nh = saturate(dot(n, h));
    float d = nh * nh * (a2 - 1.0) + 1.0;
    float D = min(a2 / (kPi * d * d), 80.0);
    float F = 0.04 + 0.96 * pow(1.0 - saturate(dot(v, h)), 5.0);
    return D * F * saturate(dot(n, l));
}

// ---------------------------------------------------------------------------------------------
// Linear depth and contact shadow

float4 ps_linearize(FullPixel i) : SV_Target {
    return float4(lin_depth(T0.SampleLevel(Pnt, i.uv, 0.0).r), 0.0, 0.0, 1.0);
}

float4 ps_linearize_ms(FullPixel i) : SV_Target {
    return float4(lin_depth(DepthMS.Load(int2(i.pos.xy), 0).r), 0.0, 0.0, 1.0);
}

float4 ps_ao(FullPixel i) : SV_Target {
    float2 t = Src.zw;
    // A half-resolution centre falls between two texels: take the one after, as every card does
    // not.
    float2 c = (floor(i.uv * Src.xy + 0.25) + 0.5) * t;
    float z = depth_at(c);
    if (z > 0.9 * Proj.w) return float4(1.0, 1.0, 1.0, 1.0);
    float3 p = view_pos(i.uv, z);
    float zr = depth_at(c + float2(t.x, 0.0)), zl = depth_at(c - float2(t.x, 0.0));
    float zd = depth_at(c + float2(0.0, t.y)), zu = depth_at(c - float2(0.0, t.y));
    float3 dx = abs(zr - z) < abs(zl - z) ? view_pos(i.uv + float2(t.x, 0.0), zr) - p
                                          : p - view_pos(i.uv - float2(t.x, 0.0), zl);
    float3 dy = abs(zd - z) < abs(zu - z) ? view_pos(i.uv + float2(0.0, t.y), zd) - p
                                          : p - view_pos(i.uv - float2(0.0, t.y), zu);
    float3 n = normalize(cross(dx, dy));
    if (dot(n, p) > 0.0) n = -n;
    float a = ign(i.pos.xy) * 2.0 * kPi;
    float3 r = float3(cos(a), sin(a), 0.3);
    float3 tangent = normalize(r - n * dot(r, n));
    float3 bitangent = cross(n, tangent);
    int count = int(Counts.x);
    float radius = AoP.x, bias = AoP.z;
    float occlusion = 0.0;
    for (int k = 0; k < count; ++k) {
        float f = (float(k) + 0.5) / float(count);
        float angle = f * 2.0 * kPi * 3.883;
        float rho = sqrt(f);
        float3 dir = tangent * rho * cos(angle) + bitangent * rho * sin(angle) +
                     n * sqrt(max(0.0, 1.0 - rho * rho));
        float3 s = p + dir * radius * lerp(0.15, 1.0, f * f);
        float sz = depth_at(view_to_uv(s));
        float range = saturate(radius / max(abs(p.z - sz), 0.001));
        if (sz < s.z - bias) occlusion += range;
    }
    float result = pow(saturate(1.0 - occlusion / float(max(count, 1))), AoP.w);
    return float4(result, result, result, 1.0);
}

float4 ps_ao_blur(FullPixel i) : SV_Target {
    float2 t = Src.zw;
    float zc = T1.SampleLevel(Pnt, i.uv, 0.0).r;
    float sum = 0.0, weight = 0.0;
    for (int y = -2; y <= 1; ++y) {
        for (int x = -2; x <= 1; ++x) {
            float2 uv = i.uv + (float2(float(x), float(y)) + 0.5) * t;
            float zs = T1.SampleLevel(Pnt, uv, 0.0).r;
            float w = saturate(1.0 - abs(zs - zc) / (0.04 * zc + 5.0)) + 0.001;
            sum += w * T0.SampleLevel(Lin, uv, 0.0).r;
            weight += w;
        }
    }
    float s = sum / weight;
    return float4(s, s, s, 1.0);
}

float4 ps_ao_apply(FullPixel i) : SV_Target {
    float ao = lerp(1.0, T0.SampleLevel(Lin, i.uv, 0.0).r, AoP.y);
    return float4(ao, ao, ao, 1.0);
}

// ---------------------------------------------------------------------------------------------
// Lights, glints, reflections and the sky body

float4 ps_light(FullPixel i) : SV_Target {
    float2 uv = Rect.xy + i.uv * Rect.zw;
    float4 albedo = T2.SampleLevel(Pnt, uv, 0.0);
    if (albedo.a < 0.05) return float4(0.0, 0.0, 0.0, 1.0);
    float3 p = view_pos(uv, T0.SampleLevel(Pnt, uv, 0.0).r);
    float3 L = LightPos.xyz - p;
    float d2 = dot(L, L), r2 = LightPos.w * LightPos.w;
    if (d2 >= r2) return float4(0.0, 0.0, 0.0, 1.0);
    float4 surf = T1.SampleLevel(Pnt, uv, 0.0);
    float3 n = view_normal(surf.xy);
    L *= 1.0 / sqrt(max(d2, 1.0));
    float window = saturate(1.0 - d2 / r2);
    float nl = dot(n, L);
    float3 sum = albedo.rgb * LightCol.rgb * LightCol.w * window * window / (1.0 + 8.0 * d2 / r2) *
                 saturate(0.8 * nl + 0.2);
    if (surf.z > 0.01 && nl > 0.0) {
        sum += LightCol.rgb * window * glint(n, L, -normalize(p), surf.w) * surf.z * LightAux.x * 0.06;
    }
    return float4(sum, 1.0);
}

float4 ps_sun_glint(FullPixel i) : SV_Target {
    float4 albedo = T2.SampleLevel(Pnt, i.uv, 0.0);
    float4 surf = T1.SampleLevel(Pnt, i.uv, 0.0);
    float sunlit = saturate((albedo.a - 0.1) / 0.9);
    if (albedo.a < 0.05 || surf.z < 0.01 || sunlit <= 0.0) return float4(0.0, 0.0, 0.0, 1.0);
    float3 p = view_pos(i.uv, T0.SampleLevel(Pnt, i.uv, 0.0).r);
    float3 n = view_normal(surf.xy);
    float3 c = SunCol.rgb * glint(n, SunV.xyz, -normalize(p), surf.w) * surf.z * sunlit * SunV.w * 0.06;
    return float4(c, 1.0);
}

float4 ps_ssr(FullPixel i) : SV_Target {
    float4 surf = T2.SampleLevel(Pnt, i.uv, 0.0);
    float z = T1.SampleLevel(Pnt, i.uv, 0.0).r;
    if (surf.z < 0.3 || is_sky(z)) return float4(0.0, 0.0, 0.0, 0.0);
    float3 p = view_pos(i.uv, z);
    float3 n = view_normal(surf.xy);
    float3 r = reflect(normalize(p), n);
    if (r.z < -0.3) return float4(0.0, 0.0, 0.0, 0.0);
    float j = ign(i.pos.xy);
    float3 start = p + n * (2.0 + 0.002 * z);
    float previous = 0.0, hit = -1.0;
    for (int k = 1; k <= 28; ++k) {
        float f = (float(k) - 1.0 + j) / 28.0;
        float t = 6000.0 * f * f + 5.0;
        float3 q = start + r * t;
        float2 quv = view_to_uv(q);
        if (q.z < Proj.z || any(quv < 0.0) || any(quv > 1.0)) break;
        float dz = q.z - T1.SampleLevel(Pnt, quv, 0.0).r;
        if (dz > 0.0 && dz < max(35.0, 1.5 * (t - previous)) + 0.01 * q.z) {
            float lo = previous, hi = t;
            for (int h = 0; h < 4; ++h) {
                float mid = 0.5 * (lo + hi);
                float3 m = start + r * mid;
                if (m.z - T1.SampleLevel(Pnt, view_to_uv(m), 0.0).r > 0.0) hi = mid;
                else lo = mid;
            }
            hit = hi;
            break;
        }
        previous = t;
    }
    if (hit < 0.0) return float4(0.0, 0.0, 0.0, 0.0);
    float2 huv = view_to_uv(start + r * hit);
    float edge = saturate(10.0 * min(min(huv.x, 1.0 - huv.x), min(huv.y, 1.0 - huv.y)));
    float along = 1.0 - saturate(hit / 6000.0);
    float away = saturate(3.0 * r.z + 0.9);
    return float4(T0.SampleLevel(Lin, huv, 0.0).rgb, edge * along * away);
}

float4 ps_ssr_apply(FullPixel i) : SV_Target {
    float4 surf = T2.SampleLevel(Pnt, i.uv, 0.0);
    if (surf.z < 0.3) return float4(0.0, 0.0, 0.0, 0.0);
    float2 t = Src.zw;
    float spread = lerp(0.6, 3.0, saturate(3.0 * surf.w));
    float3 sum = float3(0.0, 0.0, 0.0);
    float weight = 0.0;
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            float4 c = T0.SampleLevel(Lin, i.uv + float2(float(x), float(y)) * t * spread, 0.0);
            float w = c.a * ((x == 0 && y == 0) ? 2.0 : 1.0);
            sum += w * c.rgb;
            weight += w;
        }
    }
    float confidence = saturate(weight / 10.0 * 1.6);
    float3 p = view_pos(i.uv, T1.SampleLevel(Pnt, i.uv, 0.0).r);
    float3 n = view_normal(surf.xy);
    float F = 0.04 + 0.96 * pow(1.0 - saturate(dot(n, -normalize(p))), 5.0);
    float mirror = saturate((surf.z - 0.3) / 0.55) * (0.12 + 0.88 * F) * Counts.z;
    return float4(sum / max(weight, 0.0001), saturate(mirror * confidence));
}

float4 ps_sky_body(FullPixel i) : SV_Target {
    float2 uv = Rect.xy + i.uv * Rect.zw;
    float3 dir = normalize(float3((2.0 * uv.x - 1.0) * Proj.x, (1.0 - 2.0 * uv.y) * Proj.y, 1.0));
    float c = dot(dir, SunV.xyz);
    if (c <= 0.05) return float4(0.0, 0.0, 0.0, 1.0);
    float3 right = normalize(cross(SunUp.xyz, SunV.xyz));
    float3 up = cross(SunV.xyz, right);
    float2 q = float2(dot(dir, right), dot(dir, up)) / c;
    float sky = is_sky(T0.SampleLevel(Pnt, uv, 0.0).r) ? 1.0 : 0.0;
    float2 m = q / Body.x;
    float3 sum = float3(0.0, 0.0, 0.0);
    if (BodyCol.w < 0.5) {
        sum += BodyCol.rgb * sky * smoothstep(1.0, 0.8, length(m));
    } else if (abs(m.x) < 1.0 && abs(m.y) < 1.0) {
        float2 at = BodyUV.xy + float2(0.5 * m.x + 0.5, 0.5 - 0.5 * m.y) * BodyUV.zw;
        sum += T2.SampleLevel(Lin, at, 0.0).rgb * BodyCol.rgb * sky;
    }
    float2 k = q / Body.y;
    if (Body.z > 0.0 && abs(k.x) <= 1.0 && abs(k.y) <= 1.0) {
        float2 at = view_to_uv(SunV.xyz);
        float2 r = float2(Body.x / Proj.x, Body.x / Proj.y) * 0.5;
        float shown = is_sky(T0.SampleLevel(Pnt, at, 0.0).r) ? 2.0 : 0.0;
        for (int j = 0; j < 8; ++j) {
            float a = float(j) * 0.25 * kPi;
            float reach = (j % 2 == 0) ? 0.9 : 0.5;
            float2 o = at + float2(cos(a), sin(a)) * reach * r;
            shown += is_sky(T0.SampleLevel(Pnt, o, 0.0).r) ? 1.0 : 0.0;
        }
        sum += T1.SampleLevel(Lin, float2(0.5 * k.x + 0.5, 0.5 - 0.5 * k.y), 0.0).rgb * BodyCol.rgb *
               Body.z * shown * 0.1;
    }
    return float4(sum, 1.0);
}

// ---------------------------------------------------------------------------------------------
// Glow, shafts and the finish

float3 down13(float2 uv) {
    float2 t = Src.zw;
    float3 a = T0.SampleLevel(Lin, uv + t * float2(-2.0, -2.0), 0.0).rgb;
    float3 b = T0.SampleLevel(Lin, uv + t * float2(0.0, -2.0), 0.0).rgb;
    float3 c = T0.SampleLevel(Lin, uv + t * float2(2.0, -2.0), 0.0).rgb;
    float3 d = T0.SampleLevel(Lin, uv + t * float2(-2.0, 0.0), 0.0).rgb;
    float3 e = T0.SampleLevel(Lin, uv, 0.0).rgb;
    float3 f = T0.SampleLevel(Lin, uv + t * float2(2.0, 0.0), 0.0).rgb;
    float3 g = T0.SampleLevel(Lin, uv + t * float2(-2.0, 2.0), 0.0).rgb;
    float3 h = T0.SampleLevel(Lin, uv + t * float2(0.0, 2.0), 0.0).rgb;
    float3 k = T0.SampleLevel(Lin, uv + t * float2(2.0, 2.0), 0.0).rgb;
    float3 l = T0.SampleLevel(Lin, uv + t * float2(-1.0, -1.0), 0.0).rgb;
    float3 m = T0.SampleLevel(Lin, uv + t * float2(1.0, -1.0), 0.0).rgb;
    float3 n = T0.SampleLevel(Lin, uv + t * float2(-1.0, 1.0), 0.0).rgb;
    float3 o = T0.SampleLevel(Lin, uv + t * float2(1.0, 1.0), 0.0).rgb;
    return 0.125 * e + 0.03125 * (a + c + g + k) + 0.0625 * (b + d + f + h) + 0.125 * (l + m + n + o);
}

float3 soft_threshold(float3 c) {
    float br = max(c.r, max(c.g, c.b));
    float knee = BloomP.y;
    float soft = clamp(br - BloomP.x + knee, 0.0, 2.0 * knee);
    soft = soft * soft / (4.0 * knee + 0.0001);
    return c * max(soft, br - BloomP.x) / max(br, 0.0001);
}

float4 ps_prefilter(FullPixel i) : SV_Target { return float4(soft_threshold(down13(i.uv)), 1.0); }

float4 ps_down(FullPixel i) : SV_Target { return float4(down13(i.uv), 1.0); }

float4 ps_up(FullPixel i) : SV_Target {
    float2 t = Src.zw;
    float3 c = 4.0 * T0.SampleLevel(Lin, i.uv, 0.0).rgb;
    c += 2.0 * (T0.SampleLevel(Lin, i.uv + float2(t.x, 0.0), 0.0).rgb +
                T0.SampleLevel(Lin, i.uv - float2(t.x, 0.0), 0.0).rgb +
                T0.SampleLevel(Lin, i.uv + float2(0.0, t.y), 0.0).rgb +
                T0.SampleLevel(Lin, i.uv - float2(0.0, t.y), 0.0).rgb);
    c += T0.SampleLevel(Lin, i.uv + t, 0.0).rgb + T0.SampleLevel(Lin, i.uv - t, 0.0).rgb +
         T0.SampleLevel(Lin, i.uv + float2(t.x, -t.y), 0.0).rgb +
         T0.SampleLevel(Lin, i.uv + float2(-t.x, t.y), 0.0).rgb;
    return float4(c / 16.0, 1.0);
}

float4 ps_shaft_mask(FullPixel i) : SV_Target {
    float3 c = T0.SampleLevel(Lin, i.uv, 0.0).rgb;
    float sky = is_sky(T1.SampleLevel(Pnt, i.uv, 0.0).r) ? 1.0 : 0.0;
    float2 d = (i.uv - Shaft.xy) * float2(Dst.x * Dst.w, 1.0);
    float near = saturate(1.0 - 1.25 * length(d));
    float bright = smoothstep(0.62, 0.98, luma(c));
    return float4(c * sky * near * near * bright, 1.0);
}

float4 ps_shaft_blur(FullPixel i) : SV_Target {
    float2 stride = (Shaft.xy - i.uv) * Counts.y / 12.0;
    float3 sum = float3(0.0, 0.0, 0.0);
    float weight = 0.0, w = 1.0;
    for (int k = 0; k < 12; ++k) {
        sum += w * T0.SampleLevel(Lin, i.uv + stride * float(k), 0.0).rgb;
        weight += w;
        w *= 0.93;
    }
    return float4(sum / weight, 1.0);
}

float3 shoulder(float3 c) {
    return min(c, 0.85) + 0.15 * (1.0 - exp(-max(c - 0.85, 0.0) / 0.15));
}

float4 ps_final(FullPixel i) : SV_Target {
    float3 c = T0.SampleLevel(Pnt, i.uv, 0.0).rgb + T1.SampleLevel(Lin, i.uv, 0.0).rgb * BloomP.z +
               T2.SampleLevel(Lin, i.uv, 0.0).rgb * Shaft.z * 0.55;
    c *= Finish.z;
    if (Finish.x > 0.5) c = shoulder(c);
    if (Finish.x > 1.5) {
        c = saturate(c);
        c = lerp(c, c * c * (3.0 - 2.0 * c), 0.45);
    }
    c = lerp(luma(c).xxx, c, Grade.x);
    c = (c - 0.5) * Grade.y + 0.5;
    float2 v = (i.uv - 0.5) * float2(Dst.x * Dst.w, 1.0);
    c *= 1.0 - Grade.z * smoothstep(0.3, 0.95, length(v));
    if (Finish.y > 0.0) c += (ign(i.pos.xy) - 0.5) / 255.0;
    c = saturate(c);
    return float4(c, dot(c, float3(0.299, 0.587, 0.114)));
}

float fxaa_luma(float2 uv) { return T0.SampleLevel(Lin, uv, 0.0).a; }

float4 ps_fxaa(FullPixel i) : SV_Target {
    float2 uv = i.uv;
    float2 t = Src.zw;
    float4 centre = T0.SampleLevel(Lin, uv, 0.0);
    float M = centre.a;
    float N = fxaa_luma(uv + float2(0.0, -t.y)), S = fxaa_luma(uv + float2(0.0, t.y));
    float E = fxaa_luma(uv + float2(t.x, 0.0)), W = fxaa_luma(uv + float2(-t.x, 0.0));
    float top = max(M, max(max(N, S), max(E, W)));
    float range = top - min(M, min(min(N, S), min(E, W)));
    if (range < max(0.0312, 0.125 * top)) return centre;
    float NW = fxaa_luma(uv - t), SE = fxaa_luma(uv + t);
    float NE = fxaa_luma(uv + float2(t.x, -t.y)), SW = fxaa_luma(uv + float2(-t.x, t.y));
    float eH = abs(-2.0 * W + NW + SW) + 2.0 * abs(-2.0 * M + N + S) + abs(-2.0 * E + NE + SE);
    float eV = abs(-2.0 * N + NW + NE) + 2.0 * abs(-2.0 * M + W + E) + abs(-2.0 * S + SW + SE);
    bool horizontal = eH >= eV;
    float l1 = horizontal ? N : W, l2 = horizontal ? S : E;
    float g1 = l1 - M, g2 = l2 - M;
    bool first = abs(g1) >= abs(g2);
    float gradient = 0.25 * max(abs(g1), abs(g2));
    float across_len = horizontal ? t.y : t.x;
    if (first) across_len = -across_len;
    float local = first ? 0.5 * (l1 + M) : 0.5 * (l2 + M);
    float2 across = horizontal ? float2(0.0, across_len) : float2(across_len, 0.0);
    float2 off = horizontal ? float2(t.x, 0.0) : float2(0.0, t.y);
    float2 start = uv + 0.5 * across;
    float2 p1 = start - off, p2 = start + off;
    float e1 = fxaa_luma(p1) - local, e2 = fxaa_luma(p2) - local;
    bool done1 = abs(e1) >= gradient, done2 = abs(e2) >= gradient;
    const float Q[11] = {1.5, 2.0, 2.0, 2.0, 2.0, 4.0, 8.0, 8.0, 8.0, 8.0, 8.0};
    for (int k = 0; k < 11; ++k) {
        if (done1 && done2) break;
        if (!done1) {
            p1 -= off * Q[k];
            e1 = fxaa_luma(p1) - local;
            done1 = abs(e1) >= gradient;
        }
        if (!done2) {
            p2 += off * Q[k];
            e2 = fxaa_luma(p2) - local;
            done2 = abs(e2) >= gradient;
        }
    }
    float d1 = horizontal ? uv.x - p1.x : uv.y - p1.y;
    float d2 = horizontal ? p2.x - uv.x : p2.y - uv.y;
    float nearest = min(d1, d2);
    float e = d1 < d2 ? e1 : e2;
    float edge = ((e < 0.0) != (M < local)) ? 0.5 - nearest / (d1 + d2) : 0.0;
    float mean = (2.0 * (N + S + E + W) + NW + NE + SW + SE) / 12.0;
    float s1 = saturate(abs(mean - M) / range);
    float s2 = (3.0 - 2.0 * s1) * s1 * s1;
    float sub = 0.75 * s2 * s2;
    return T0.SampleLevel(Lin, uv + across * max(edge, sub), 0.0);
}

float4 ps_copy(FullPixel i) : SV_Target {
    float3 c = T0.SampleLevel(Lin, i.uv, 0.0).rgb;
    if (Grade.w > 0.0) {
        float2 t = Src.zw;
        float3 n = T0.SampleLevel(Lin, i.uv + float2(0.0, -t.y), 0.0).rgb;
        float3 s = T0.SampleLevel(Lin, i.uv + float2(0.0, t.y), 0.0).rgb;
        float3 e = T0.SampleLevel(Lin, i.uv + float2(t.x, 0.0), 0.0).rgb;
        float3 w = T0.SampleLevel(Lin, i.uv + float2(-t.x, 0.0), 0.0).rgb;
        float3 mn = min(c, min(min(n, s), min(e, w)));
        float3 mx = max(c, max(max(n, s), max(e, w)));
        float3 amp = sqrt(saturate(min(mn, 1.0 - mx) / max(mx, 0.0001)));
        float3 wt = -amp / lerp(8.0, 4.5, Grade.w);
        c = saturate((c + (n + s + e + w) * wt) / (1.0 + 4.0 * wt));
    }
    return float4(c, 1.0);
}
