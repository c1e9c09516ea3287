/*
 * Passes the menus' requests on to the App's model stage and repacks its pictures as ui::Image.
 * The stage is looked up anew on each call, so no picture or pointer is kept here.
 */
#include "Game/Client/App/model_pictures.h"

#include "Game/Client/App/app.h"

namespace lkv {

namespace {

ui::Image stage_picture(const ModelStage::Image& picture) { return {picture.texture, picture.size[0], picture.size[1]}; }

}  // namespace

ui::Image force_portrait(App& app, uint8_t force) {
    return app.model_stage ? stage_picture(app.model_stage->portrait(force)) : ui::Image{};
}

ui::Image soldier_image(App& app, uint8_t force, float turn_degrees, std::span<const uint16_t> parts) {
    return app.model_stage ? stage_picture(app.model_stage->soldier_image(force, turn_degrees, parts)) : ui::Image{};
}

bool soldier_loading(App& app, uint8_t force, std::span<const uint16_t> parts) {
    // The null check comes first, so loading() is not called without a stage.
    return app.model_stage && app.model_stage->loading(force, parts);
}

}  // namespace lkv
