#pragma once
// The Options dialog's layer as the program reaches it: its installer. Opening the dialog is the
// App's (Game/Client/App/open_options.h), so that pages below this layer can open it too.
namespace lkv {

class App;

// Puts the Options dialog, the touch-layout overlay and the renderer restart question into the
// App's screen table and makes the layer's state.
void install_options_screens(App& app);

}  // namespace lkv
