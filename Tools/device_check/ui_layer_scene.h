#pragma once
// The UI layer (eng::UiLayer) on the program's window and device: its platform back end (Win32's
// on Windows; none without a window), the device's UI back end, its fonts and frame hooks.
#include <string>

#include "scenes.h"

namespace eng {
class Window;
}

namespace devcheck {

struct UiLayerRun {
    SceneResult result;
    int clicks = 0;           // times the scene's button said it was pressed
    bool real_input = false;  // the click came through the window's messages (else the tour's input)
    std::string face;         // the file of the text line's face; empty when it was not found
};

// A window with a line in Tahoma (Wine's, a file both systems hold), a line in the layer's
// regular font and a button, clicked once: with a window that has a handle, by the system's
// mouse input through its message queue; without one, by the tour's input and the synthetic
// pointer. The layer's own fonts are the built-in ones (a font folder without files), so the
// picture is the same on every system. window may be null.
bool draw_ui_layer(eng::Device& device, eng::Window* window, UiLayerRun& out, std::string& error);

// The layer's fonts from the system's font folder: every one set after the fall-backs, a frame
// drawn in each. from_files: how many distinct fonts a file gave, with their names.
bool ui_layer_fonts(eng::Device& device, eng::Window* window, std::string& from_files, std::string& folder,
                    std::string& error);

}  // namespace devcheck
