/*
 * Runs a fixed table of renderer, UI and window checks on one device and counts the failures.
 * run_checks walks kChecks in order, skips the rows that the device's kind or a lacking Win32
 * window rules out, and calls the others with the shared CheckContext. A check returns true, or
 * false with the reason in its string. Some draw a named scene and compare probes, others call the
 * device directly, and a few search the log for the line a refusal must leave. Since all share the
 * device, a check that changes its size or state affects those after it.
 */
#include "checks.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Core/files.h"
#ifdef LKV_GAME_BUNDLES
#include "Game/Render/Shaders/bundles.h"
#endif
#ifdef _WIN32
#include <windows.h>

#include "Engine/Render/blur_d3d12_win32.h"
#include "Engine/Render/blur_hook.h"
#include "Engine/Render/device_d3d12_win32.h"
#endif
#include "Engine/Platform/window.h"
#include "Engine/UI/ui_layer.h"
#include "scenes.h"
#include "ui_layer_scene.h"

namespace devcheck {
namespace {

using Check = bool (*)(CheckContext&, std::string&);

// Both entries name an undeclared identifier or return a type their semantic does not need to
// match by name, and together with the GLSL text below they give the compiler something to refuse.
constexpr const char* kBadHlsl = "float4 ps_bad() : SV_Target { return undefined_value; }\n"
                                 "float4 vs_bad() : SV_Position { return 0; }\n";
constexpr const char* kBadGlsl = "#version 300 es\nvoid main() { undefined_value; }\n";
// Both entry names share one broken source, so the program is refused whichever stage is compiled
// first.
constexpr eng::GlslEntry kBadEntries[] = {{"ps_bad", kBadGlsl, 300}, {"vs_bad", kBadGlsl, 300}};
// The last two fields hold no compiled code, so a back end that looks for ready-made code instead
// of compiling the text finds none for this bundle.
constexpr eng::ShaderBundle kBadBundle = {"broken", kBadHlsl, kBadEntries, 2, "", nullptr, 0};

// Looks for the text anywhere in the log, not only at its end, so the text should be specific
// enough to belong to the check that asks.
bool has_line(const CheckContext& c, const std::string& text) {
    return log_text(c).find(text) != std::string::npos;
}

// Draws the named scene and judges it by its probes. compare_probes answers with an empty text
// when all of them match, so its answer serves as both the verdict and the reason.
bool scene_check(CheckContext& c, const char* name, std::string& why) {
    SceneResult r;
    if (!draw_scene(*c.device, *c.bundle, name, r, why)) return false;
    // The size is compared first, so that a picture of the wrong size is reported as such and not
    // as a wrong colour at some probe.
    if (r.picture.width != c.device->width || r.picture.height != c.device->height) {
        why = "the picture is not the back buffer's size";
        return false;
    }
    why = compare_probes(r.picture, r.probes);
    return why.empty();
}

bool check_clear(CheckContext& c, std::string& why) { return scene_check(c, "clear", why); }
bool check_triangle(CheckContext& c, std::string& why) { return scene_check(c, "triangle", why); }
bool check_textured(CheckContext& c, std::string& why) { return scene_check(c, "textured", why); }
bool check_targets(CheckContext& c, std::string& why) { return scene_check(c, "targets", why); }
bool check_cube(CheckContext& c, std::string& why) { return scene_check(c, "cube", why); }

// Only makes the texture, a depth cube usable as a target, and reads back the description the
// device stored: the 1 passed in must have become 6.
bool check_cube_views(CheckContext& c, std::string& why) {
    eng::TextureDesc td;
    td.kind = eng::TextureKind::cube;
    td.layers = 1;  // a cube has 6 whatever the description says
    td.format = eng::TextureFormat::d24s8;
    td.width = td.height = 8;
    td.render_target = 1;
    auto t = c.device->create_texture(td, {});
    if (!t || t->desc.layers != 6) {
        why = t ? "not 6 layers" : "refused";
        return false;
    }
    return true;
}

// Goes through the sizes in an order that ends where it began: same size, refused zero sizes,
// half, full. The triangle drawn last shows that the back buffer made by the final resize can be
// drawn to and read.
bool check_resize(CheckContext& c, std::string& why) {
    eng::Device& d = *c.device;
    const int32_t w = d.width, h = d.height;
    // The comma form used throughout these checks sets the reason first and then returns false.
    if (!d.resize(w, h)) return why = "resize to the same size failed", false;
    // Width and height are tried as zero separately. A refused resize must also leave the stored
    // size alone, which the next line tests.
    if (d.resize(0, h) || d.resize(w, 0)) return why = "resize to 0 succeeded", false;
    if (d.width != w || d.height != h) return why = "resize to 0 changed the size", false;
    if (!d.resize(w / 2, h / 2) || d.width != w / 2) return why = "resize to half failed", false;
    // Going back to the first size also gives the checks that follow the back buffer they expect.
    if (!d.resize(w, h)) return why = "resize back failed", false;
    return scene_check(c, "triangle", why);
}

// Asks for a timer with two marks, so 0 and 1 are the valid indices, and -1 and 2 lie just outside
// on either side.
bool check_timer(CheckContext& c, std::string& why) {
    auto timer = c.device->create_timer(2);
    if (!timer) return why = "no timer", false;
    double ms[2] = {};
    bool valid = false;
    timer->begin();
    timer->mark(0);
    timer->mark(-1);  // ignored
    timer->mark(2);   // ignored
    // The read comes before end on purpose: it must answer false. Nothing is read after end, so
    // the result does not depend on when the card finishes.
    if (timer->read(ms, 2, &valid)) return why = "a timer still running read as finished", false;
    timer->end();
    return true;
}

// A broken shader must show in three ways: no program, a text for the caller and, on Direct3D, a
// line in the log.
bool check_compile_error(CheckContext& c, std::string& why) {
    std::string error;
    auto p = c.device->create_program(kBadBundle, "vs_bad", "ps_bad", {}, &error);
    if (p) return why = "a broken shader made a program", false;
    if (error.empty()) return why = "no error text", false;
    // The wanted line depends on how the back end gets its code. Direct3D 12 looks for compiled
    // code and names both entries; Direct3D 11 compiles the text and names the vertex entry, and
    // only that beginning is compared because the compiler's own message follows it.
    const char* line = c.device->kind() == eng::DeviceKind::d3d12
                           ? "Shader no compiled shader for broken vs_bad/ps_bad (Tools/shaders_gen)"
                       : c.device->kind() == eng::DeviceKind::d3d11 ? "Shader broken vs_bad: "
                                                                    : "";
    if (!has_line(c, line)) return why = std::string("no \"") + line + "\" line", false;
    return true;
}

// Pairs the bundle's real vertex entry with a pixel entry name it does not have, so the refusal
// comes from the lookup and not from broken code. Only the caller's text is required here, not a
// log line.
bool check_missing_entry(CheckContext& c, std::string& why) {
    std::string error;
    auto p = c.device->create_program(*c.bundle, "vs_mesh", "ps_nothing", {}, &error);
    if (p) return why = "a missing entry made a program", false;
    if (error.empty()) return why = "no error text", false;
    return true;
}

// The game's bundles on Direct3D 12 draw with the generator's DXBC: an entry its compiler
// refused is listed without code, and a program asking for it is refused with a line.
bool check_game_dxbc(CheckContext& c, std::string& why) {
#ifdef LKV_GAME_BUNDLES
    // Counted over both bundles together; the totals decide the result after the loop.
    int with_code = 0, without = 0;
    for (const eng::ShaderBundle* b : {&lkv::world_bundle, &lkv::post_bundle}) {
        // The two lists must be equally long: an entry without code still has its row in the DXBC
        // list, only an empty one.
        if (b->dxbc_count != b->glsl_count) return why = std::string(b->name) + ": DXBC and entries differ", false;
        for (uint64_t i = 0; i < b->dxbc_count; ++i) {
            const eng::DxilEntry& e = b->dxbc[i];
            // An entry counts as having code only with both a pointer and a size.
            if (e.data && e.size) {
                ++with_code;
                continue;
            }
            ++without;
            std::string error;
            // The same name is asked for as vertex and as pixel entry. Having no code it must be
            // refused, and the line looked for below therefore carries the name twice, as
            // name/name.
            if (c.device->create_program(*b, e.name, e.name, {}, &error))
                return why = std::string(e.name) + " has no code but made a program", false;
            const std::string line = std::string("no compiled shader for ") + b->name + " " + e.name + "/" + e.name +
                                     " (Tools/shaders_gen)";
            if (!has_line(c, line)) return why = "no line \"" + line + "\"", false;
        }
    }
    // Printed before the verdict, so the counts are there for a failing run too. The test for no
    // code at all catches two empty bundles, which would pass the loop without a single entry
    // looked at.
    std::printf("game bundles: %d entries with DXBC, %d without\n", with_code, without);
    // Every entry is drawn with on Direct3D 12: one without code is a shader the game lacks there.
    if (without > 0 || with_code == 0)
        return why = std::to_string(without) + " of " + std::to_string(with_code + without) + " entries have no code", false;
#else
    (void)c;
    (void)why;
#endif
    // A build without LKV_GAME_BUNDLES has no bundles to look at and comes straight here, so the
    // check passes.
    return true;
}

// The UI fonts of this system through the UI layer's table and fall-backs on the program's
// window: every font is set, the atlas they make goes to the device, and a frame draws a line in
// each.
bool check_ui_fonts(CheckContext& c, std::string& why) {
    // Both texts are filled in by ui_layer_fonts and printed whether or not it succeeded, so a
    // failing run also shows which fonts came from files.
    std::string from_files, folder;
    const bool ok = ui_layer_fonts(*c.device, c.window, from_files, folder, why);
    std::printf("UI fonts: %s of 8 from files in %s, the rest from the fall-backs\n", from_files.c_str(),
                folder.c_str());
    return ok;
}

// The UI layer on the program's window: its button pressed once through the window's input (the
// tour's input without a window) reaches the button whatever the device draws, and the text
// line's face came from its file.
bool check_ui_layer_window(CheckContext& c, std::string& why) {
    UiLayerRun run;
    if (!draw_ui_layer(*c.device, c.window, run, why)) return false;
    if (run.face.empty()) return why = "tahoma.ttf was not found (fonts-wine)", false;
    // Exactly one press is wanted: none means the input got lost, two that it was delivered twice.
    // The reason names the source of the input, since the two take different ways to the button.
    if (run.clicks != 1) {
        why = "the button counted " + std::to_string(run.clicks) + " presses, wanted 1 (" +
              (run.real_input ? "the system's mouse" : "the tour's input") + ")";
        return false;
    }
    return true;
}

// The pad's A as the pointer's left button on the program's window: held while A is, let go
// with it (Win32's back end writes the buttons only from messages, so no one else would).
bool check_ui_layer_pad_button(CheckContext& c, std::string& why) {
    eng::Window headless;
    // Falls back to an empty window when the program has none with a handle, so the check runs
    // without a display window as well.
    eng::Window& w = c.window && c.window->handle ? *c.window : headless;
    eng::UiLayer ui;
    // A fixed step keeps the UI's timing independent of how long the frames really take.
    ui.fixed_frame_time = 1.0f / 60;
    if (!ui.init(w, *c.device, nullptr)) return why = "the UI layer did not start", false;
    const float clear[4] = {0, 0, 0, 1};
    bool held[3] = {};
    // One value for each of three frames: A up, down, up again. The third frame is the one that
    // shows the button being let go.
    const uint32_t buttons[3] = {0, 0x1000, 0};
    for (int i = 0; i < 3; ++i) {
        eng::PadState pad;
        pad.buttons = buttons[i];
        // The pad state has to be in place before begin_frame, which turns it into the pointer's
        // button; the result is read while the frame is open.
        ui.pad = pad;
        c.device->begin_frame(clear);
        ui.begin_frame(1.0f);
        held[i] = ImGui::GetIO().MouseDown[0];
        ui.end_frame();
        c.device->present();
    }
    // The three results were stored in held, so the layer can be shut down before they are judged
    // and no outcome leaves it running.
    ui.shutdown();
    if (held[0] || !held[1] || held[2])
        return why = std::string("left button ") + (held[0] ? "held" : "up") + ", " + (held[1] ? "held" : "up") +
                     ", " + (held[2] ? "held" : "up") + " for A up, down, up",
               false;
    return true;
}

// The Direct3D 12 UI back end's blur record: none after ui_init nor after a frame; asked for,
// its shaders compile and its root signature, three states and heap are made, a second request
// makes nothing new; ui_shutdown clears the blur hook, drops the record and the fenced list
// releases its objects once the card is past them.
bool check_ui_blur_record(CheckContext& c, std::string& why) {
#ifdef _WIN32
    // The cast holds because the d3d12_only mark in kChecks keeps this check from other devices.
    auto& d = static_cast<eng::Device12&>(*c.device);
    eng::Window headless;
    eng::UiLayer ui;
    ui.fixed_frame_time = 1.0f / 60;
    if (!ui.init(headless, d, nullptr)) return why = "the UI layer did not start", false;
    const float clear[4] = {0, 0, 0, 1};
    auto frame = [&] {
        d.begin_frame(clear);
        ui.begin_frame(1.0f);
        ui.end_frame();
        d.present();
    };
    // One ordinary frame first, so the test after it covers both ui_init and drawing.
    frame();
    // From here on a failure is noted in ok and why instead of returned, because the shutdown, the
    // clearing of the hook and the last Release below have to run in every case.
    bool ok = true;
    if (d.ui_blur()) ok = false, why = "a record exists before any request";
    ID3D12PipelineState* composite = nullptr;
    if (ok && !d.ui_make_blur()) ok = false, why = "the record was not made (see the log)";
    if (ok) {
        const Tessel::BlurResources* r = d.ui_blur();
        // The distance between two render target views in a heap, which differs between cards and
        // must be asked for.
        const UINT step = d.core()->device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
        // The null tests come first, as the later branches read through r. Textures 1 and 2 must
        // hold neighbouring views: with a step of 32 the second lies 32 bytes after the first.
        // Texture 0 must hold no view, and none of the three may own a resource yet.
        if (!r || !r->root_signature || !r->down || !r->blur || !r->composite || !r->rtv_heap)
            ok = false, why = "an object of the record is missing";
        else if (r->textures[0].rtv_cpu.ptr != 0 || r->textures[1].rtv_cpu.ptr == 0 ||
                 r->textures[2].rtv_cpu.ptr != r->textures[1].rtv_cpu.ptr + step)
            ok = false, why = "the ping-pong targets do not hold the heap's two views";
        else if (r->textures[0].resource || r->textures[1].resource || r->textures[2].resource)
            ok = false, why = "textures were made without a caller asking";
        if (ok) {
            // A reference of its own keeps this state alive, so a newly made one could not reuse
            // its address and equal pointers prove that the object is the same. It also lets the
            // last Release below report what others still hold.
            composite = r->composite.Get();
            composite->AddRef();
            if (!d.ui_make_blur() || d.ui_blur()->composite.Get() != composite)
                ok = false, why = "a second request made the objects again";
        }
    }
    // Only the address matters: it gives the hook a user pointer that is not null, so that its
    // clearing can be seen.
    int user = 0;
    Tessel::SetBlurHook([](void*) {}, &user);
    frame();
    ui.shutdown();
    // Read straight after ui_shutdown: the record, the hook and its user pointer must all be gone
    // already, while the objects themselves may wait for the card.
    if (ok && (d.ui_blur() || Tessel::GetBlurHook() || Tessel::GetBlurHookUserData()))
        ok = false, why = "ui_shutdown left the record or the hook";
    // Cleared here as well, because a hook left behind would keep the address of the local user
    // after this function returns.
    Tessel::SetBlurHook(nullptr, nullptr);
    // Two frames: the card passes the fence the release waits for.
    for (int i = 0; i < 2; ++i) {
        d.begin_frame(clear);
        d.present();
    }
    if (composite) {
        // Release returns the references that remain. Zero means this check held the last one, so
        // the record and the fenced list have both let go.
        const ULONG left = composite->Release();
        if (ok && left != 0) ok = false, why = "the composite state is still held after shutdown (" + std::to_string(left) + ")";
    }
    return ok;
#else
    (void)c;
    why = "Direct3D 12 only";
    return false;
#endif
}

// Equal descriptions must give the same pointer, so a state can be asked for again without making
// a new object.
bool check_state_objects(CheckContext& c, std::string& why) {
    eng::Device& d = *c.device;
    if (d.create_blend_state({}) != d.create_blend_state({})) return why = "two blend states", false;
    if (d.create_sampler({2, 2, 20, 0}) != d.create_sampler({2, 2, 20, 0})) return why = "two samplers", false;
    // These two differ in the third value alone, so a lookup that ignored it would be caught.
    if (d.create_sampler({2, 2, 20, 0}) == d.create_sampler({2, 2, 16, 0}))
        return why = "different samplers shared", false;
    return true;
}

// Descriptions the device must refuse without harm to itself. The lost flag and a cleared frame at
// the end show that it goes on working afterwards.
bool check_bad_textures(CheckContext& c, std::string& why) {
    eng::Device& d = *c.device;
    eng::TextureDesc huge;
    // Direct3D 11 and 12 allow at most 16384 texels a side, so 70000 is out of range for them.
    huge.width = huge.height = 70000;
    if (d.create_texture(huge, {})) return why = "a 70000 x 70000 texture was made", false;
    eng::TextureDesc mips;
    mips.width = mips.height = 8;
    mips.mips = 2;
    // Enough for the top level only: 8 rows of 32 bytes make 256. The description asks for two
    // mips but the span has one entry, so a device that trusted the mip count would read past its
    // end.
    const uint8_t px[256] = {};
    eng::SubresourceData one{px, 32};
    if (d.create_texture(mips, std::span(&one, 1))) return why = "one entry for two mips was taken", false;
    if (d.lost) return why = "the device was lost", false;
    return scene_check(c, "clear", why);
}

// A texture released after set_texture is never read again: the next draws bind others.
bool check_released_texture(CheckContext& c, std::string& why) {
    eng::Device& d = *c.device;
    eng::TextureDesc td;
    // Four bytes with a pitch of 4 are a single texel; the description keeps its defaults.
    const uint8_t px[4] = {10, 20, 30, 255};
    eng::SubresourceData data{px, 4};
    auto doomed = d.create_texture(td, std::span(&data, 1));
    if (!doomed) return why = "refused", false;
    d.set_texture(0, doomed.get());
    // Drops the check's only reference while slot 0 was last set to this texture. A device that
    // kept the bare pointer would use freed memory in the scene drawn next.
    doomed.reset();
    return scene_check(c, "triangle", why);
}

// The id must stay the same for a texture's whole life, since asking twice may not make a second
// one, and 0 is taken to mean none.
bool check_ui_texture_id(CheckContext& c, std::string& why) {
    eng::TextureDesc td;
    const uint8_t px[4] = {10, 20, 30, 255};
    eng::SubresourceData data{px, 4};
    auto t = c.device->create_texture(td, std::span(&data, 1));
    if (!t) return why = "refused", false;
    uint64_t a = t->ui_texture_id(), b = t->ui_texture_id();
    if (a == 0 || a != b) return why = "not one id for one texture", false;
    return true;
}

// Many distinct texture and sampler combinations in one frame, each draw still right.
bool check_many_tables(CheckContext& c, std::string& why) {
    // The frame is built by hand instead of through draw_scene, since it needs thousands of draws
    // with changing slots between begin_frame and present.
    eng::Device& d = *c.device;
    std::string error;
    const eng::VertexAttrib layout[] = {
        {eng::VertexSemantic::position, eng::VertexFormat::float3, 0, 0},
        {eng::VertexSemantic::texcoord, eng::VertexFormat::float2, 12, 0},
    };
    auto mesh = d.create_program(*c.bundle, "vs_mesh", "ps_mesh", layout, &error);
    auto constants = d.create_buffer(eng::BufferKind::constant, nullptr, 16, true);
    const float quad[4][5] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
    auto vb = d.create_buffer(eng::BufferKind::vertex, quad, sizeof quad, false);
    std::vector<std::shared_ptr<eng::Texture>> textures;
    for (int i = 0; i < 20; ++i) {
        // Each texture is one texel of its own colour: texture i holds (10 i, 255 - 10 i, 90),
        // from (0, 255, 90) to (190, 65, 90). All stay within a byte.
        const uint8_t px[4] = {uint8_t(i * 10), uint8_t(255 - i * 10), 90, 255};
        eng::TextureDesc td;
        eng::SubresourceData data{px, 4};
        textures.push_back(d.create_texture(td, std::span(&data, 1)));
        if (!textures.back()) return why = "texture refused", false;
    }
    eng::Sampler* samplers[3] = {d.create_sampler({0, 0, 0, 0}), d.create_sampler({1, 1, 0, 0}),
                                 d.create_sampler({2, 2, 4, 0})};
    if (!mesh || !constants || !vb || !samplers[0] || !samplers[1] || !samplers[2])
        return why = "objects refused", false;

    const float clear[4] = {0, 0, 0, 1};
    d.begin_frame(clear);
    eng::TargetRef back{d.back_buffer(), 0};
    d.set_targets(std::span(&back, 1), eng::TargetRef{});
    d.set_program(mesh.get());
    d.set_raster_state(d.create_raster_state({0, 0, 0, 0}));
    d.set_blend_state(d.create_blend_state({}));
    d.set_depth_state(d.create_depth_state({0, 0}));
    d.set_constants(0, constants.get());
    d.set_vertex_buffer(vb.get(), 20);
    // The probe at the end expects the texture's own colour, which goes with this all-zero tint.
    const float tint[4] = {0, 0, 0, 0};
    d.update_buffer(*constants, tint, sizeof tint);
    // 7,600 texture combinations, then 300 sampler combinations; the last draw of each says
    // which texture slot 0 held.
    const int draws = 7600;
    for (int n = 0; n < draws; ++n) {
        // The slots move on at different rates, so the sets keep changing: for n = 21 slot 1 gets
        // 21 / 2 + 7 + 21 = 38, and 38 % 20 picks texture 18.
        for (uint32_t s = 0; s < 16; ++s) d.set_texture(s, textures[size_t((n / (s + 1) + s * 7 + n) % 20)].get());
        // Replaces what the loop put in slot 0, so that slot goes through all twenty textures in
        // turn.
        d.set_texture(0, textures[size_t(n % 20)].get());
        // These small draws stay in the top rows of the target, and the sampler draws use y 8 to
        // 12, so both end above the large draw that starts at y 16.
        d.set_viewport({float(n % 16), 0, 4, 4});
        d.draw(eng::Topology::triangle_strip, 4, 0);
    }
    for (int n = 0; n < 300; ++n) {
        // n is read as a number in base 3, one digit for each slot: n = 5 gives sampler 2 to slot
        // 0, sampler 1 to slot 1 and sampler 0 to the others. Slot 0 is then set back to
        // samplers[0].
        int v = n;
        for (uint32_t s = 0; s < 8; ++s, v /= 3) d.set_sampler(s, samplers[v % 3]);
        d.set_sampler(0, samplers[0]);
        d.set_viewport({float(n % 16), 8, 4, 4});
        d.draw(eng::Topology::triangle_strip, 4, 0);
    }
    // Only slot 0 changes for this draw; the other slots keep what the loops left. It fills the
    // target from row 16 down, so the probe in the middle falls on it.
    d.set_texture(0, textures[7].get());
    d.set_viewport({0, 16, float(d.width), float(d.height - 16)});
    d.draw(eng::Topology::triangle_strip, 4, 0);
    eng::Image picture;
    // Read before present, while the back buffer still holds this frame.
    if (!d.read_back(picture)) return why = "read_back failed", false;
    d.present();
    Probe last;
    last.what = "the last draw's texture";
    last.x = d.width / 2;
    last.y = d.height / 2;
    // Texture 7's colour: 7 * 10 = 70, 255 - 70 = 185, and 90. Any other texture in slot 0 would
    // be at least 10 away in two channels, well beyond the tolerance of 2.
    last.rgb[0] = 70;
    last.rgb[1] = 185;
    last.rgb[2] = 90;
    last.tolerance = 2;
    why = compare_probes(picture, std::span(&last, 1));
    if (!why.empty()) return false;
    if (d.lost) return why = "the device was lost", false;
    return true;
}

// Constants written before a read-back inside a frame (which waits for the card and starts the
// frame's upload memory again) still hold for a later draw, even when newer uploads took their
// old place.
bool check_constants_after_read_back(CheckContext& c, std::string& why) {
    eng::Device& d = *c.device;
    std::string error;
    const eng::VertexAttrib layout[] = {
        {eng::VertexSemantic::position, eng::VertexFormat::float3, 0, 0},
        {eng::VertexSemantic::texcoord, eng::VertexFormat::float2, 12, 0},
    };
    auto mesh = d.create_program(*c.bundle, "vs_mesh", "ps_mesh", layout, &error);
    // Two buffers of the same size, so the later upload for green could land exactly where red's
    // values lay.
    auto red = d.create_buffer(eng::BufferKind::constant, nullptr, 16, true);
    auto green = d.create_buffer(eng::BufferKind::constant, nullptr, 16, true);
    const float quad[4][5] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
    auto vb = d.create_buffer(eng::BufferKind::vertex, quad, sizeof quad, false);
    if (!mesh || !red || !green || !vb) return why = "objects refused", false;
    const float clear[4] = {0, 0, 0, 1};
    d.begin_frame(clear);
    eng::TargetRef back{d.back_buffer(), 0};
    d.set_targets(std::span(&back, 1), eng::TargetRef{});
    d.set_program(mesh.get());
    d.set_raster_state(d.create_raster_state({0, 0, 0, 0}));
    d.set_blend_state(d.create_blend_state({}));
    d.set_depth_state(d.create_depth_state({0, 0}));
    d.set_sampler(0, d.create_sampler({0, 0, 0, 0}));
    d.set_vertex_buffer(vb.get(), 20);
    const float r[4] = {1, 0, 0, 1}, g[4] = {0, 1, 0, 1};
    d.update_buffer(*red, r, sizeof r);
    // Red is bound to slot 0 once and never again; the second draw relies on this binding.
    d.set_constants(0, red.get());
    d.set_viewport({0, 0, float(d.width / 2), float(d.height)});
    d.draw(eng::Topology::triangle_strip, 4, 0);
    eng::Image first;
    // This picture is not compared. The call is made for its effect on the open frame.
    if (!d.read_back(first)) return why = "read_back failed", false;
    // Green is written after the read-back and bound to slot 1, so slot 0 must still give red. A
    // right half in another colour would mean that the draw read memory the newer upload had
    // taken.
    d.update_buffer(*green, g, sizeof g);
    d.set_constants(1, green.get());
    // The subtraction gives the right half the odd column: for a width of 641 the halves are 320
    // and 321 wide.
    d.set_viewport({float(d.width / 2), 0, float(d.width - d.width / 2), float(d.height)});
    d.draw(eng::Topology::triangle_strip, 4, 0);
    // Empties slot 1, so that the draws of later checks do not start with this check's buffer
    // there.
    d.set_constants(1, nullptr);
    eng::Image picture;
    if (!d.read_back(picture)) return why = "read_back failed", false;
    d.present();
    Probe p[2];
    p[0].what = "left, drawn before the read-back";
    p[1].what = "right, drawn after it with the same constants";
    // The probes sit in the middle of each half: x 160 and 480 for a width of 640.
    p[0].x = d.width / 4;
    p[1].x = d.width - d.width / 4;
    p[0].y = p[1].y = d.height / 2;
    // Both halves want the same red, as both draws use the same constants.
    for (Probe& q : p) {
        q.rgb[0] = 255;
        q.tolerance = 2;
    }
    why = compare_probes(picture, p);
    return why.empty();
}

// The UI library drawn through the device: the ui scene's probes (a focused window's title
// bar, the scene behind left as it was) and its text lit.
bool check_ui(CheckContext& c, std::string& why) {
    SceneResult r;
    if (!draw_scene(*c.device, *c.bundle, "ui", r, why)) return false;
    why = compare_probes(r.picture, r.probes);
    if (!why.empty()) return false;
    const eng::Image& picture = r.picture;
    int lit = 0;
    // The box around the text line, rows 34 to 53 and columns 14 to 159, cut off at the picture's
    // edges. A pixel counts as lit when its first byte is over 200. Counting pixels leaves room
    // for fonts whose letters are drawn a little differently.
    for (int y = 10 + 24; y < 10 + 44 && y < picture.height; ++y)
        for (int x = 14; x < 160 && x < picture.width; ++x)
            if (picture.pixels[(size_t(y) * size_t(picture.width) + size_t(x)) * 4] > 200) ++lit;
    if (lit < 20) return why = "the text line is not drawn", false;
    return true;
}

// The game window's procedure on real input: a second window of the same class, the system's
// keyboard (left Ctrl, right Alt) into eng::Input with the generic and sided codes, minimising
// keeps the last size without a resize and lets go of the keys, Alt+F4 asks to quit and the
// window stays until it is destroyed.
bool check_window_messages(CheckContext&, std::string& why) {
#ifdef _WIN32
    eng::Window w;
    eng::WindowDesc desc;
    desc.title = u"Quorvane window check";
    desc.width = 320;
    desc.height = 240;
    if (!w.create(desc)) return why = "the window was not made", false;
    // SendInput goes to whichever window has the keyboard, so this one has to be in front before
    // any key is sent.
    SetForegroundWindow(w.handle);
    // Pumps until the window shows what was sent (two seconds: a hang guard; a check then fails).
    auto settle = [&](auto arrived) {
        // Sleeps and pumps at least once even if the condition already holds. It reports nothing
        // on giving up, so the caller tests the condition again afterwards.
        const ULONGLONG give_up = GetTickCount64() + 2000;
        do {
            Sleep(5);
            w.pump();
        } while (!arrived() && GetTickCount64() < give_up);
    };
    auto key = [](WORD vk, bool down) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = vk;
        in.ki.wScan = WORD(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
        // The right Alt and right Ctrl share their scan codes with the left ones; the extended
        // flag is what tells them apart.
        in.ki.dwFlags = (down ? 0 : KEYEVENTF_KEYUP) | (vk == VK_RMENU || vk == VK_RCONTROL ? KEYEVENTF_EXTENDEDKEY : 0);
        SendInput(1, &in, sizeof(in));
    };
    settle([&] { return w.focused; });
    const int32_t width = w.width, height = w.height;
    // Takes away a resize still noted from making the window, so that one seen later can only come
    // from the minimising.
    w.take_resized();
    key(VK_LCONTROL, true);
    key(VK_RMENU, true);
    // Waits for the last key sent. Keys arrive in the order they were sent, so Ctrl is in by then.
    settle([&] { return w.input.held(165); });
    // The Win32 codes: 17 is Ctrl on either side and 162 the left one, 18 is Alt on either side
    // and 165 the right one.
    if (!w.input.held(17) || !w.input.held(162)) return why = "left Ctrl did not hold 17 and 162", false;
    if (!w.input.held(18) || !w.input.held(165)) return why = "right Alt did not hold 18 and 165", false;
    // Right Alt is let go first, so only Ctrl is down when the window loses the focus. No release
    // for Ctrl has been sent at that point, so the window must drop it by itself.
    key(VK_RMENU, false);
    settle([&] { return !w.input.held(165); });
    ShowWindow(w.handle, SW_MINIMIZE);
    settle([&] { return w.minimised && !w.input.held(17); });
    if (!w.minimised) return why = "minimising was not recorded", false;
    if (w.width != width || w.height != height || w.take_resized())
        return why = "minimising changed the size or asked for a resize", false;
    if (w.input.held(17) || w.input.held(162)) return why = "Ctrl is still held after the focus went", false;
    // The window has already forgotten Ctrl, but the system still has it down. Without this
    // release the keys below would arrive as Ctrl+Alt+F4.
    key(VK_LCONTROL, false);
    ShowWindow(w.handle, SW_RESTORE);
    SetForegroundWindow(w.handle);
    settle([&] { return !w.minimised && w.focused; });
    key(VK_LMENU, true);
    key(VK_F4, true);
    key(VK_F4, false);
    key(VK_LMENU, false);
    settle([&] { return w.quit; });
    // After a request to quit pump must answer false, while the handle stays valid until the
    // window is destroyed.
    if (!w.quit || w.pump()) return why = "Alt+F4 did not ask to quit", false;
    if (!IsWindow(w.handle)) return why = "Alt+F4 destroyed the window", false;
    return true;
#else
    return why = "Windows only", false;
#endif
}

// A row of the table. The marks default to false, so a check that runs everywhere needs only its
// name and function.
struct Named {
    const char* name;
    Check check;
    bool direct3d_only = false;  // a rule of the Direct3D back ends, not of the interface
    bool d3d12_only = false;     // a rule of the Direct3D 12 back end alone
    bool win32_window = false;   // needs the program's Win32 window
};

// The rows run in this order. The trailing values fill the marks by position: window_messages has
// false, false, true because it needs the third one alone.
constexpr Named kChecks[] = {
    {"clear_and_read_back", check_clear},
    {"triangle", check_triangle},
    {"textured_quads", check_textured},
    {"targets_depth_resolve", check_targets},
    {"cube", check_cube},
    {"cube_has_6_layers", check_cube_views, true},
    {"resize", check_resize},
    {"timer_read_too_early", check_timer, true},
    {"compile_error_line", check_compile_error},
    {"missing_entry", check_missing_entry},
    {"game_bundles_dxbc", check_game_dxbc, true, true},
    {"state_objects_shared", check_state_objects},
    {"bad_textures_refused", check_bad_textures},
    {"released_texture", check_released_texture},
    {"ui_texture_id_twice", check_ui_texture_id},
    {"many_tables", check_many_tables},
    {"constants_after_read_back", check_constants_after_read_back},
    {"ui_library", check_ui},
    {"ui_fonts", check_ui_fonts, true},
    {"ui_layer_window", check_ui_layer_window},
    {"ui_layer_pad_button", check_ui_layer_pad_button},
    {"window_messages", check_window_messages, false, false, true},
    {"ui_blur_record", check_ui_blur_record, true, true},
};

}  // namespace

// Reads the file anew at each call, so a check sees what has been written to it up to that moment.
std::string log_text(const CheckContext& context) {
    return eng::fs::read_text(context.log_path).value_or("");
}

// Returns the number of failed checks; skipped ones are printed but not counted.
int run_checks(CheckContext& context) {
    int failed = 0;
    for (const Named& n : kChecks) {
        // The first matching reason is the one printed: on OpenGL ES ui_blur_record is skipped as
        // Direct3D only, though it is marked for Direct3D 12 too.
        if (n.direct3d_only && context.device->kind() == eng::DeviceKind::gles) {
            std::printf("skip %s (Direct3D only)\n", n.name);
            continue;
        }
        if (n.win32_window && !(context.window && context.window->handle)) {
            std::printf("skip %s (a Win32 window only)\n", n.name);
            continue;
        }
        if (n.d3d12_only && context.device->kind() != eng::DeviceKind::d3d12) {
            std::printf("skip %s (Direct3D 12 only)\n", n.name);
            continue;
        }
        // Fresh for each check, so no reason is carried over from the one before.
        std::string why;
        bool ok = n.check(context, why);
        if (ok) {
            std::printf("ok %s\n", n.name);
        } else {
            std::printf("FAIL %s: %s\n", n.name, why.c_str());
            ++failed;
        }
        // Flushed after each check, so the results so far are out even if the next check brings
        // the program down.
        std::fflush(stdout);
    }
    return failed;
}

}  // namespace devcheck
