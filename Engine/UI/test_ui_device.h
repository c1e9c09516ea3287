#pragma once
// A device for tests of the UI layer and of the code drawing through it: no GPU. It builds the
// font atlas where a real back end would make its texture, counts the UI calls, and keeps what
// each create_texture call was given (textures get ids 1, 2, ...).
#include <imgui.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Engine/Render/device_missing.h"

namespace eng::test {

class FakeTexture : public Texture {
public:
    explicit FakeTexture(uint64_t id) : id_(id) {}
    uint64_t ui_texture_id() const override { return id_; }

private:
    uint64_t id_;
};

class FakeUiDevice : public DeviceMissing {
public:
    struct TextureCall {
        TextureDesc desc;
        std::vector<SubresourceData> levels;
        std::vector<uint8_t> rgba;  // level 0 of an RGBA8 texture, copied
    };

    FakeUiDevice() : DeviceMissing(DeviceKind::gles) {
        width = 800;
        height = 600;
    }
    bool ui_init() override {
        ++inits;
        return ok;
    }
    void ui_shutdown() override { ++shutdowns; }
    void ui_new_frame() override {
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    void ui_render() override { ++renders; }
    std::shared_ptr<Texture> create_texture(const TextureDesc& desc,
                                            std::span<const SubresourceData> initial) override {
        textures.push_back({desc, {initial.begin(), initial.end()}, {}});
        if (desc.format == TextureFormat::rgba8 && !initial.empty() && initial[0].data) {
            const auto* bytes = static_cast<const uint8_t*>(initial[0].data);
            textures.back().rgba.assign(bytes, bytes + size_t(initial[0].row_pitch) * size_t(desc.height));
        }
        if (refuse_textures) return nullptr;
        auto texture = std::make_shared<FakeTexture>(next_texture_id++);
        texture->desc = desc;
        return texture;
    }

    bool ok = true;
    int inits = 0, shutdowns = 0, renders = 0;
    bool refuse_textures = false;
    uint64_t next_texture_id = 1;
    std::vector<TextureCall> textures;
};

}  // namespace eng::test
