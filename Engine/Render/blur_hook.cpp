#include "Engine/Render/blur_hook.h"

namespace Tessel {

namespace {

struct BlurHook {
    BlurHookFn callback = nullptr;
    void* user_data = nullptr;
};

// A process-wide slot, as the UI toolkit's other hooks.
BlurHook& blur_hook() {
    static BlurHook h;
    return h;
}

}  // namespace

void SetBlurHook(BlurHookFn callback, void* user_data) {
    blur_hook().callback = callback;
    blur_hook().user_data = user_data;
}

BlurHookFn GetBlurHook() { return blur_hook().callback; }

void* GetBlurHookUserData() { return blur_hook().user_data; }

}  // namespace Tessel
