#pragma once
// The slot of the UI's blur callback: a callback and its user data, both null at start. The UI
// toolkit keeps it; the Direct3D 12 device's UI shutdown clears it before it releases its blur
// objects. Nothing installs or calls a callback yet. One slot per UI library context (the
// current one's), freed with the context; without a context nothing is kept. UI thread only.

namespace Tessel {

using BlurHookFn = void (*)(void* user_data);
// Stores both, replacing the previous ones.
void SetBlurHook(BlurHookFn callback, void* user_data);
BlurHookFn GetBlurHook();
void* GetBlurHookUserData();

}  // namespace Tessel
