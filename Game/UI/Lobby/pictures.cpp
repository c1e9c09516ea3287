// The lobby pictures of soldiers, through the model stage.
#include "Game/Client/App/app.h"
#include "Game/UI/Lobby/lobby_screens.h"

namespace lkv {

namespace {

ui::Image stage_picture(const ModelStage::Image& picture) { return {picture.texture, picture.size[0], picture.size[1]}; }

}  // namespace

ui::Image force_portrait(App& app, uint8_t force) {
    return app.model_stage ? stage_picture(app.model_stage->portrait(force)) : ui::Image{};
}

ui::Image soldier_image(App& app, uint8_t force, float turn_degrees) {
    if (!app.model_stage) return {};
    const std::vector<uint16_t> parts = app.session.worn_parts(force);
    return stage_picture(app.model_stage->soldier_image(force, turn_degrees, parts));
}

}  // namespace lkv
