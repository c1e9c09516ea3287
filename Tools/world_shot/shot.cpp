/*
 * Looks up a scene by name, renders one frame of it and turns the result into a picture, an
 * optional PNG and a pass or fail. run passes one Context through the scene's callbacks in the
 * order prepare, draw, check, finish. That Context carries the camera prepare places and the
 * picture check measures, so to_pixel and mean_at give useful answers only once these are filled
 * in.
 */
#include "shot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Engine/Core/files.h"
#include "Engine/Core/image_codec.h"
#include "Engine/Core/strings.h"
#include "Engine/Core/unattended.h"
#include "Engine/Render/device.h"
#include "Game/Render/World/world_renderer.h"

namespace world_shot {

// The first match wins, and the pointer is into the all_scenes() list, so it lasts only as long as
// that list's storage.
const Scene* find_scene(const std::string& name) {
    for (const Scene& s : all_scenes()) {
        if (name == s.name) return &s;
    }
    return nullptr;
}

// strtof skips leading blanks, so "1, 2,3" parses but "1 ,2,3" does not; `out` changes only on
// success.
bool parse_point(const char* text, eng::Vec3& out) {
    float v[3];
    const char* p = text;
    for (int i = 0; i < 3; ++i) {
        char* end = nullptr;
        v[i] = std::strtof(p, &end);
        // No progress means no number, as in "1,,3"; the finite test refuses "nan", "inf" and
        // overflow such as "1e99".
        if (end == p || !std::isfinite(v[i])) return false;
        p = end;
        if (i < 2) {
            if (*p != ',') return false;
            ++p;
        }
    }
    if (*p) return false;
    out = {v[0], v[1], v[2]};
    return true;
}

bool Context::to_pixel(const eng::Vec3& p, int& x, int& y) const {
    float w = 0;
    const eng::Vec3 c = lkv::transform_point(p, camera.view_proj, &w);
    if (w <= 1e-4f) return false;
    // Floor, not a bare cast: -0.5 would truncate to column 0 and pass as inside, while floor
    // gives -1.
    x = int(std::floor((c.x / w * 0.5f + 0.5f) * float(width)));
    y = int(std::floor((-c.y / w * 0.5f + 0.5f) * float(height)));
    return x >= 0 && y >= 0 && x < width && y < height;
}

bool Context::mean_at(const eng::Vec3& p, int r, float rgb[3]) const {
    int cx = 0, cy = 0;
    if (!to_pixel(p, cx, cy) || picture.empty()) return false;
    float sum[3] = {0, 0, 0};
    int n = 0;
    // The square is clipped to the picture and n counts what is left: r = 1 at pixel (0, 0)
    // averages 4 pixels, not 9.
    for (int y = std::max(cy - r, 0); y <= std::min(cy + r, height - 1); ++y) {
        for (int x = std::max(cx - r, 0); x <= std::min(cx + r, width - 1); ++x) {
            const uint8_t* px = &picture.pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
            for (int i = 0; i < 3; ++i) sum[i] += px[i];
            ++n;
        }
    }
    for (int i = 0; i < 3; ++i) rgb[i] = sum[i] / float(n);
    return true;
}

bool run(const Options& o, eng::Image& picture, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    const Scene* scene = find_scene(o.scene);
    if (!scene || !scene->prepare || !scene->draw) return fail("no scene named \"" + o.scene + "\"");
    const int32_t w = o.width > 0 ? o.width : scene->width;
    const int32_t h = o.height > 0 ? o.height : scene->height;
    eng::set_unattended(true);
    auto device = eng::create_device(eng::DeviceKind::gles);
    eng::DeviceOptions options;
    options.vsync = 0;
    if (!device->init(nullptr, w, h, options)) return fail("the device did not start");
    bool ok = false;
    std::vector<std::string> report;
    {
        lkv::WorldRenderer renderer;
        Context c{o, *device, renderer, {}, w, h, {}};
        std::string why;
        if (!scene->prepare(c, &why)) {
            // finish also runs after a failed prepare, so it must cope with a partly loaded scene.
            if (scene->finish) scene->finish();
            return fail(why);
        }
        c.camera.setup(float(w) / float(h));
        const float clear[4] = {0, 0, 0, 1};
        device->begin_frame(clear);
        eng::TargetRef back{device->back_buffer(), 0};
        eng::TargetRef depth{device->depth_buffer(), 0};
        device->set_targets(std::span<const eng::TargetRef>(&back, 1), depth);
        device->set_viewport({0, 0, float(w), float(h)});
        device->clear_colour(back, clear);
        device->clear_depth(depth, 1);
        scene->draw(c);
        // Read before present, since a swap may leave the back buffer undefined.
        ok = device->read_back(c.picture);
        device->present();
        // Must precede the move below, which empties c.picture.
        if (ok && o.check && scene->check) scene->check(c, report);
        picture = std::move(c.picture);
        if (scene->finish) scene->finish();
    }
    if (!ok) return fail("read-back failed");
    if (!o.out.empty()) {
        std::vector<uint8_t> png = eng::image::encode_png(picture);
        if (png.empty() || !eng::fs::write_atomic(o.out, png)) return fail("the PNG was not written");
    }
    // Judged after the PNG is written, so a failed check still leaves its picture to look at.
    if (!report.empty()) {
        std::string text = "regions that do not hold:";
        for (const std::string& line : report) text += "\n  " + line;
        return fail(text);
    }
    return true;
}

}  // namespace world_shot
