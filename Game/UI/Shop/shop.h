#pragma once
// The shop layer's public face: what the program calls.
namespace lkv {

class App;

// Puts the shop and inventory page, the REWARDS window and the box opening window into the App's
// screen table, and makes the layer's state.
void install_shop_screens(App& app);

}  // namespace lkv
