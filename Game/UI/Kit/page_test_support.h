#pragma once
// What the page-space tests share: the standard client folder's UI art (sheets uploaded to the
// recording device) and the page "PageTest", loaded once per program; headless frames with a
// page window; and the sprites a draw list holds, read back with their frame numbers.
#include <imgui.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Render/test_device.h"
#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/kit_context.h"
#include "Game/UI/Kit/page.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/sharp.h"
#include "Game/UI/Kit/ui_art.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkv::ui::test {

struct PageArt {
    kv1::data::fixtures::TempFolder temp{"page_kit_test"};
    kv1::data::ClientFolder client;
    eng::test::RecordingDevice device;
    UiArt art;
    Page page;

    static PageArt& get() {
        static PageArt shared;
        return shared;
    }

private:
    PageArt() {
        std::string error;
        if (kv1::data::fixtures::standard_client_folder().write(temp.path(), &error) && client.set_folder(temp.path())) {
            art.client_folder = &client;
            art.load_atlases(client);
            art.upload_sheets(&device);
            page.load(client, "PageTest");
        }
    }
};

// One sprite (or image) drawn: its corners, UVs and colour.
struct DrawnImage {
    ImVec2 min, max, uv0, uv1;
    uint32_t colour;
};

inline std::vector<DrawnImage> images_in(const ImDrawList& list, ImTextureID texture) {
    std::vector<DrawnImage> out;
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
        if (cmd.TextureId != texture || cmd.UserCallback) continue;
        for (unsigned i = 0; i + 5 < cmd.ElemCount; i += 6) {
            DrawnImage d{{1e9f, 1e9f}, {-1e9f, -1e9f}, {1e9f, 1e9f}, {-1e9f, -1e9f}, 0};
            for (unsigned k = 0; k < 6; ++k) {
                const ImDrawVert& v = list.VtxBuffer[int(list.IdxBuffer[int(cmd.IdxOffset + i + k)] + cmd.VtxOffset)];
                d.min = ImVec2(std::min(d.min.x, v.pos.x), std::min(d.min.y, v.pos.y));
                d.max = ImVec2(std::max(d.max.x, v.pos.x), std::max(d.max.y, v.pos.y));
                d.uv0 = ImVec2(std::min(d.uv0.x, v.uv.x), std::min(d.uv0.y, v.uv.y));
                d.uv1 = ImVec2(std::max(d.uv1.x, v.uv.x), std::max(d.uv1.y, v.uv.y));
                d.colour = v.col;
            }
            out.push_back(d);
        }
    }
    return out;
}

// The texture of the page sheet (every page sprite lies on it).
inline ImTextureID page_sheet() {
    const UiArt& art = PageArt::get().art;
    const AtlasSprite* s = art.find_sprite("btn_one");
    if (!s) return nullptr;
    return texture_id(art.sheet_textures[size_t(s->sheet)]->ui_texture_id());
}

inline std::vector<DrawnImage> sheet_images(const ImDrawList& list) { return images_in(list, page_sheet()); }

// Which frame of `frames` of the sprite an image shows, from its top UV; -1 when it is not that
// sprite's.
inline int frame_of(const DrawnImage& d, const char* name, int frames) {
    const UiArt& art = PageArt::get().art;
    const AtlasSprite* s = art.find_sprite(name);
    if (!s) return -1;
    const float th = float(art.sheet_textures[size_t(s->sheet)]->desc.height);
    const float tw = float(art.sheet_textures[size_t(s->sheet)]->desc.width);
    if (std::fabs(d.uv0.x * tw - float(s->left)) > 0.01f) return -1;
    const float fh = float(s->bottom - s->top) / float(frames);
    return int(std::lround((d.uv0.y * th - float(s->top)) / fh));
}

// Headless frames with the page art installed and the canvas at 800 x 600 (the frames' display),
// so that the page maps at 0.78125 pixels a unit both ways.
class PageFrames {
public:
    PageFrames() {
        fit_canvas(800, 600, {});
        set_page_space_from_canvas();
        set_fonts(nullptr);
        set_time(0);
        set_art(&PageArt::get().art);
        set_sharp_ui(false);
        set_click_sound([this] { ++clicks; });
    }
    ~PageFrames() {
        set_art(nullptr);
        set_sharp_ui(false);
        set_click_sound(nullptr);
    }
    template <class Draw>
    void frame(Draw&& draw) {
        frames.begin();
        begin_page("test.page");
        draw();
        end_page();
        frames.end();
    }
    // The pointer at a page point, the left button down or up, for the next frame.
    void mouse(float x, float y, bool down = false) {
        const ImVec2 p = page_point(x, y);
        frames.pointer(p.x, p.y);
        ImGui::GetIO().MouseDown[0] = down;
    }
    void right(bool down) { ImGui::GetIO().MouseDown[1] = down; }
    void wheel(float notches) { ImGui::GetIO().MouseWheel = notches; }

    ScopedKitContext kit;
    Tessel::test::HeadlessFrames frames;
    int clicks = 0;
};

inline const Page& test_page() { return PageArt::get().page; }

}  // namespace lkv::ui::test
