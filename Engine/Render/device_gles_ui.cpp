// OpenGL ES back end: the UI library's OpenGL 3 back end (built for OpenGL ES 3) drawing onto the
// window. The only file of the device that calls the UI library.
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include "Engine/Render/device_gles.h"
#include "Engine/Render/device_gles_ui_split.h"
#include "Engine/Render/gles_api.h"

namespace eng {

bool DeviceGLES::ui_init() {
    if (ui_started_ || !context_) return ui_started_;
    ui_started_ = ImGui_ImplOpenGL3_Init("#version 300 es");
    if (ui_started_) {
        // Lists past 65,536 vertices are cut at their offsets before drawing, so the UI library
        // may give them offsets whatever base-vertex draws this OpenGL ES has.
        ui_split_ = std::make_shared<UiDrawSplit>();
        ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    }
    return ui_started_;
}

void DeviceGLES::ui_shutdown() {
    if (ui_started_) ImGui_ImplOpenGL3_Shutdown();
    ui_started_ = false;
}

void DeviceGLES::ui_new_frame() {
    if (ui_started_) ImGui_ImplOpenGL3_NewFrame();
}

void DeviceGLES::ui_render() {
    bind_framebuffer(0);
    glViewport(0, 0, width, height);
    ImDrawData* data = ui_started_ ? ImGui::GetDrawData() : nullptr;
    if (data) {
        // The back end neither unbinds sampler objects nor turns off index restart on OpenGL ES:
        // our sampler on unit 0 would filter its font, and index 0xFFFF would cut a strip.
        glBindSampler(0, 0);
        glDisable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
        ImGui_ImplOpenGL3_RenderDrawData(ui_split_ ? ui_split_->split(data) : data);
        // Its first call asks for a state OpenGL ES lacks (GL_INVALID_ENUM): cleared here, or the
        // next read_back takes the error for its own.
        while (glGetError() != GL_NO_ERROR) {
        }
        glEnable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
    }
    forget_applied();
    glBindVertexArray(vertex_array_);
}

}  // namespace eng
