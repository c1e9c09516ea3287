#include "Engine/Render/blur_hook.h"

// A Windows build without the UI library's source has no UI context to keep the slot in.
#if !defined(_WIN32) || defined(LKV_HAVE_IMGUI)
#define LKV_BLUR_HOOK_SLOT 1
#include <imgui.h>
#include <imgui_internal.h>
#endif

namespace Tessel {

#ifdef LKV_BLUR_HOOK_SLOT

namespace {

struct BlurHook {
    BlurHookFn callback = nullptr;
    void* user_data = nullptr;
};

constexpr ImGuiID kOwner = 0x424C5552;  // BLUR

void free_slot(ImGuiContext*, ImGuiContextHook* hook) {
    delete static_cast<BlurHook*>(hook->UserData);
    hook->UserData = nullptr;
}

// The slot lives as long as the UI context it belongs to, as the device's UI back end's own data
// does: a shutdown hook of that context (this layer sits below the UI toolkit's state) keeps it
// and frees it when the context is destroyed. Null without a context, or once freed.
BlurHook* blur_hook(bool make) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (!context) return nullptr;
    for (const ImGuiContextHook& h : context->Hooks) {
        if (h.Owner == kOwner && h.Type == ImGuiContextHookType_Shutdown) return static_cast<BlurHook*>(h.UserData);
    }
    if (!make) return nullptr;
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_Shutdown;
    hook.Owner = kOwner;
    hook.Callback = free_slot;
    hook.UserData = new BlurHook;
    ImGui::AddContextHook(context, &hook);
    return static_cast<BlurHook*>(hook.UserData);
}

}  // namespace

void SetBlurHook(BlurHookFn callback, void* user_data) {
    // Clearing needs no slot of its own.
    BlurHook* h = blur_hook(callback || user_data);
    if (!h) return;
    h->callback = callback;
    h->user_data = user_data;
}

BlurHookFn GetBlurHook() {
    const BlurHook* h = blur_hook(false);
    return h ? h->callback : nullptr;
}

void* GetBlurHookUserData() {
    const BlurHook* h = blur_hook(false);
    return h ? h->user_data : nullptr;
}

#else

void SetBlurHook(BlurHookFn, void*) {}
BlurHookFn GetBlurHook() { return nullptr; }
void* GetBlurHookUserData() { return nullptr; }

#endif

}  // namespace Tessel
