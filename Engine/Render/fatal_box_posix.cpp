#include <SDL.h>

#include "Engine/Core/log.h"
#include "Engine/Render/device.h"

namespace eng {

void fatal_box(const std::string& title, const std::string& text, void* owner) {
    if (unattended()) {
        log::print(log::error, "%s: %s", title.c_str(), text.c_str());
        return;
    }
    // SDL takes UTF-8 and makes its own video connection when none is open yet.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(),
                                 static_cast<SDL_Window*>(owner)) != 0) {
        log::print(log::error, "%s: %s", title.c_str(), text.c_str());
    }
}

}  // namespace eng
