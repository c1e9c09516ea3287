/*
 * Checks the pure decision functions of the OpenGL ES back end on literal inputs, so no test here
 * creates a device or a context. The tests share no state and can run in any order. One link runs
 * between the functions: the map that parse_binding_map builds is what match_combined_sampler
 * searches, so a change to the parser can show up in both tests.
 */
#include "Engine/Render/gles_rules.h"

#include <gtest/gtest.h>

namespace eng::gles {
namespace {

TEST(GlesRules, AngleBackEndNamesAreExact) {
    EXPECT_EQ(angle_platform_type("vulkan"), 0x3450u);
    EXPECT_EQ(angle_platform_type("d3d11"), 0x3208u);
    for (const char* other : {"Vulkan", "D3D11", "opengl", "", "metal"}) {
        // Streams the input into the failure text, since the loop gives each name the same line
        // number. Wrong case, unknown, empty and null names all end at one default.
        EXPECT_EQ(angle_platform_type(other), 0x320Du) << other;
    }
    EXPECT_EQ(angle_platform_type(nullptr), 0x320Du);
}

TEST(GlesRules, ConfigChoice) {
    using C = ConfigSizes;
    struct Case {
        std::vector<C> configs;
        size_t pick;
    } cases[] = {
        // The first 8-8-8 without depth and alpha wins.
        {{{8, 8, 8, 8, 24}, {8, 8, 8, 8, 0}, {8, 8, 8, 0, 0}, {8, 8, 8, 0, 0}}, 2},
        // Only 8-8-8 with alpha: the last of them.
        {{{8, 8, 8, 8, 0}, {5, 6, 5, 0, 0}, {8, 8, 8, 8, 0}, {10, 10, 10, 2, 0}}, 2},
        // None 8-8-8 without depth: the first returned.
        {{{8, 8, 8, 8, 24}, {10, 10, 10, 2, 0}}, 0},
        {{}, 0},
    };
    // The pick is an index into the list. In the first case index 0 fails on depth 24 and index 1
    // on alpha 8, so 2 wins before the equal entry at 3. An empty list also gives 0, so a caller
    // must test for emptiness itself.
    for (const Case& c : cases) EXPECT_EQ(choose_config(c.configs), c.pick);
}

TEST(GlesRules, VendorIds) {
    EXPECT_EQ(vendor_from_gl_vendor("Qualcomm"), 0x5143u);
    EXPECT_EQ(vendor_from_gl_vendor("ARM"), 0x13B5u);
    // The outer name decides here: this string does not give 0x10DE, which the description lookup
    // below returns for NVIDIA.
    EXPECT_EQ(vendor_from_gl_vendor("Google Inc. (NVIDIA)"), 0x1AE0u);
    EXPECT_EQ(vendor_from_gl_vendor("Mesa/X.org"), 0u);
    EXPECT_EQ(vendor_from_gl_vendor("arm"), 0u);  // case counts
    EXPECT_EQ(vendor_from_description("ANGLE (Intel, Intel(R) UHD Graphics 620)"), 0x8086u);
    EXPECT_EQ(vendor_from_description("ANGLE (NVIDIA GeForce GTX 1060)"), 0x10DEu);
    EXPECT_EQ(vendor_from_description("AMD Radeon RX 580"), 0x1002u);
    // Either word is enough for this number: the line above has both AMD and Radeon, this one only
    // Radeon.
    EXPECT_EQ(vendor_from_description("Radeon Pro"), 0x1002u);
    EXPECT_EQ(vendor_from_description("llvmpipe (LLVM 15.0.6, 256 bits)"), 0u);
}

TEST(GlesRules, BindingMap) {
    BindingMap m = parse_binding_map(
        "t:Tex=0,Lightmap=1,SkyTop=2,ShadowMap=3;s:Samp=0,LmSamp=1,ShadowSamp=2;"
        "b:type_Frame=0,type_Object=1,type_Bones=2");
    ASSERT_EQ(m.textures.size(), 4u);
    EXPECT_EQ(m.textures[3], (std::pair<std::string, int32_t>{"ShadowMap", 3}));
    ASSERT_EQ(m.samplers.size(), 3u);
    ASSERT_EQ(m.blocks.size(), 3u);
    EXPECT_EQ(m.blocks[2], (std::pair<std::string, int32_t>{"type_Bones", 2}));

    // Short or malformed groups and items are skipped; numbers read like atoi; any other
    // letter means uniform blocks.
    m = parse_binding_map("t;x=1;t:;s:A=,B,=3,,C=7z;q:Blk=2;");
    // None of the first three groups adds a texture: one has no colon, one has no letter and colon
    // in front, one has an empty list.
    EXPECT_TRUE(m.textures.empty());
    ASSERT_EQ(m.samplers.size(), 3u);
    EXPECT_EQ(m.samplers[0], (std::pair<std::string, int32_t>{"A", 0}));
    // An item needs an equals sign but not a name: B is dropped, while =3 stays with an empty
    // name.
    EXPECT_EQ(m.samplers[1], (std::pair<std::string, int32_t>{"", 3}));
    EXPECT_EQ(m.samplers[2], (std::pair<std::string, int32_t>{"C", 7}));
    ASSERT_EQ(m.blocks.size(), 1u);
    EXPECT_TRUE(parse_binding_map(nullptr).textures.empty());
}

TEST(GlesRules, CombinedSamplers) {
    BindingMap m = parse_binding_map("t:T=1,T0=2,DepthMS=4;s:Lin=0,Pnt=1,Lin=5");
    struct Case {
        const char* uniform;
        Combined result;
        int32_t texture, sampler;
    } cases[] = {
        // T leaves "0Lin", which names no sampler; T0 leaves "Lin" (the last Lin counts).
        {"SPIRV_Cross_CombinedT0Lin", Combined::matched, 2, 5},
        {"SPIRV_Cross_CombinedTPnt", Combined::matched, 1, 1},
        {"SPIRV_Cross_CombinedDepthMSSPIRV_Cross_DummySampler", Combined::matched, 4, -1},
        {"SPIRV_Cross_CombinedT0Nope", Combined::unmatched, 0, 0},
        {"SPIRV_Cross_Combined", Combined::unmatched, 0, 0},
        {"dev_Flip", Combined::not_combined, 0, 0},
        {"SPIRV_Cross_Combine", Combined::not_combined, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t t = 0, s = 0;
        // ASSERT stops at the first wrong result, because the two outputs are compared only after
        // a match. A sampler of -1 marks a texture that is read without one.
        ASSERT_EQ(match_combined_sampler(c.uniform, m, t, s), c.result) << c.uniform;
        if (c.result == Combined::matched) {
            EXPECT_EQ(t, c.texture) << c.uniform;
            EXPECT_EQ(s, c.sampler) << c.uniform;
        }
    }
}

TEST(GlesRules, VersionLine) {
    EXPECT_EQ(with_version_line("#version 300 es\nvoid main(){}", 310),
              "#version 310 es\nvoid main(){}");
    // The version line may follow a comment and may end the text without a line break.
    EXPECT_EQ(with_version_line("// x\n#version 300 es", 310), "// x\n#version 310 es");
    EXPECT_EQ(with_version_line("void main(){}", 310), "void main(){}");
}

TEST(GlesRules, MaxSamples) {
    EXPECT_EQ(max_samples_for(1, true, 8), 1);
    EXPECT_EQ(max_samples_for(6, true, 8), 6);
    EXPECT_EQ(max_samples_for(16, true, 8), 8);
    // 12 gives 6 and not the limit 8, which agrees with halving until the count fits; clamping
    // would give 8.
    EXPECT_EQ(max_samples_for(12, true, 8), 6);
    EXPECT_EQ(max_samples_for(3, true, 1), 1);
    EXPECT_EQ(max_samples_for(4, false, 8), 1);  // OpenGL ES 3.0: no multisample textures
}

TEST(GlesRules, FenceWaitKeepsWaitingUntilTheCardAnswers) {
    // Two time-outs, then the fence signals: the segment is entered only then.
    int calls = 0;
    auto r = wait_fence_in_steps(
        [&] { return ++calls < 3 ? FenceAnswer::timed_out : FenceAnswer::signalled; }, 10);
    EXPECT_TRUE(r.signalled);
    EXPECT_EQ(r.timeouts, 2);
    EXPECT_EQ(calls, 3);

    // The lambdas count through a reference to this variable, so it must restart before the next
    // run. The 10 is the most waits that are made.
    calls = 0;
    r = wait_fence_in_steps([&] { ++calls; return FenceAnswer::timed_out; }, 10);
    EXPECT_FALSE(r.signalled);
    EXPECT_EQ(calls, 10);

    r = wait_fence_in_steps([] { return FenceAnswer::failed; }, 10);
    EXPECT_FALSE(r.signalled);
    // A failed answer ends the wait at once and is not counted as a time-out.
    EXPECT_EQ(r.timeouts, 0);
}

}  // namespace
}  // namespace eng::gles
