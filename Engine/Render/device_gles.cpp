// OpenGL ES back end: EGL display, context and surfaces, presenting, read-back, buffers, the
// uniform ring, clears, resolve and the framebuffer cache.
#include "Engine/Render/device_gles.h"

#include <algorithm>
#include <cstring>

#include "Engine/Core/log.h"
#include "Engine/Render/gles_api.h"
#include "Engine/Render/gles_native.h"
#include "Engine/Render/gles_rules.h"

namespace eng {

namespace {

// glGetString returns null when GL has no answer, such as with no current context, so callers test
// the result before they use it.
const char* gl_text(GLenum name) {
    return reinterpret_cast<const char*>(glGetString(name));
}

}  // namespace

std::unique_ptr<Device> make_device_gles() { return std::make_unique<DeviceGLES>(); }

// Each resource copies link_, a shared cell that holds the device pointer. Setting the cell to
// null tells all of them at once that the device is gone, however long they live. The back buffer
// is marked external because it stands for framebuffer 0: it has no texture name to attach or
// delete.
DeviceGLES::DeviceGLES() : link_(std::make_shared<DeviceGLES*>(this)) {
    back_buffer_.external = 1;
    back_buffer_.desc.render_target = 1;
    // External marks a depth target with no GL storage: framebuffer_for() leaves it out of the
    // key, attach() skips it and clear_depth() returns at once.
    depth_placeholder_.external = 1;
    depth_placeholder_.desc.format = TextureFormat::d24s8;
    depth_placeholder_.desc.render_target = 1;
    depth_placeholder_.bytes = texture_bytes(depth_placeholder_.desc);
}

// shutdown() does nothing if no display was opened and otherwise leaves a fresh cell in link_, so
// the current cell must still be cleared for resources that hold it.
DeviceGLES::~DeviceGLES() {
    shutdown();
    *link_ = nullptr;
}

// --- resources ---------------------------------------------------------------------------

void TextureGL::release() {
    // With no link, or a link whose device is gone, the GL name went with the context and only the
    // fields below are reset.
    if (DeviceGLES* d = device ? *device : nullptr) {
        // Cached framebuffers go first: one that still had this texture attached would keep its
        // storage alive after the name is deleted.
        d->drop_framebuffers_of(serial);
        for (auto& t : d->textures_) {
            if (t == this) t = nullptr;  // a later draw must not read a texture that is gone
        }
        if (name != 0) {
            // GL may give the same name to the next texture. A unit still recorded as holding it
            // would then look up to date, and the new texture would not be bound.
            for (auto& unit : d->units_) {
                if (unit.name == name) unit = {};
            }
            // An external name is not owned here, so it is forgotten but not deleted.
            if (!external) glDeleteTextures(1, &name);
        }
    }
    // Dropping the link makes a second release() harmless: it finds no device and no name.
    device.reset();
    name = 0;
}

// The device's records are cleaned before the name is freed. A constant buffer that streams
// through the ring has name 0 and nothing to delete.
BufferGL::~BufferGL() {
    if (DeviceGLES* d = device ? *device : nullptr) {
        d->forget_buffer(this);
        if (name != 0) glDeleteBuffers(1, &name);
    }
}

// Same order as for buffers: the device drops its pointers first, so none is left pointing at a
// destroyed program.
ProgramGL::~ProgramGL() {
    if (DeviceGLES* d = device ? *device : nullptr) {
        d->forget_program(this);
        if (name != 0) glDeleteProgram(name);
    }
}

void DeviceGLES::forget_buffer(BufferGL* buffer) {
    // GL may hand the name out again: no cached binding may still claim it.
    if (applied_vb_ == buffer) applied_vb_ = nullptr;
    if (vertex_buffer_ == buffer) vertex_buffer_ = nullptr;
    if (index_buffer_ == buffer) index_buffer_ = nullptr;
    for (auto& c : constants_) {
        if (c == buffer) c = nullptr;
    }
    // Index and uniform bindings are recorded by GL name, the others by pointer. Name 0 is left
    // out because 0 also means "nothing applied"; slots that point at the ring stay, since the
    // ring outlives the buffer.
    if (buffer->name != 0) {
        if (applied_index_buffer_ == buffer->name) applied_index_buffer_ = 0;
        for (auto& slot : uniform_slots_) {
            if (slot.name == buffer->name) slot = {};
        }
    }
}

// A new program could be allocated at the same address, and a stale pointer would then pass for a
// program already in use.
void DeviceGLES::forget_program(ProgramGL* program) {
    if (applied_program_ == program) applied_program_ = nullptr;
    if (applied_layout_program_ == program) applied_layout_program_ = nullptr;
    if (program_ == program) program_ = nullptr;
}

// Framebuffers are found by the texture's serial, not its GL name, in any of the key's parts,
// colour or depth. One texture can sit in several cached framebuffers, so the whole map is walked.
void DeviceGLES::drop_framebuffers_of(uint32_t serial) {
    if (serial == 0) return;
    for (auto it = framebuffers_.begin(); it != framebuffers_.end();) {
        bool holds = std::any_of(it->first.parts.begin(), it->first.parts.end(),
                                 [&](const auto& p) { return p.first == serial; });
        if (!holds) {
            ++it;
            continue;
        }
        // Deleting the bound framebuffer makes GL fall back to framebuffer 0, so the recorded
        // binding no longer holds and the next bind must reach GL.
        if (int64_t(it->second) == bound_fb_) bound_fb_ = kUnset;
        glDeleteFramebuffers(1, &it->second);
        it = framebuffers_.erase(it);
    }
}

// --- init and surfaces -------------------------------------------------------------------

bool DeviceGLES::init(void* window, int32_t w, int32_t h, const DeviceOptions& options) {
    vsync = options.vsync;
    // At least one pixel each way, so a headless surface can be made. For a window,
    // create_surface() replaces these with the surface's real size.
    width = std::max(w, 1);
    height = std::max(h, 1);
    force_no_dxt_ = options.force_no_dxt != 0;
    // No window means drawing off screen into a pbuffer; attach_window() can later move the device
    // to a window.
    headless_ = window == nullptr;
    gles::keep_freed_memory();

    EGLDisplay display = EGL_NO_DISPLAY;
    if (headless_) {
        display = gles::headless_display(backend_, egl_major_, egl_minor_);
        if (!display) {
            log::print(log::error, "EGL: no display (0x%x)", unsigned(eglGetError()));
            return false;
        }
    } else {
        // The requested back end is tried first. If the entry point is missing or initialising
        // fails, display is left at EGL_NO_DISPLAY and the default display below is tried instead;
        // only when that fails too does init() give up.
        const char* requested = options.angle_backend ? options.angle_backend : "opengl";
        auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (get_platform_display) {
            EGLint attributes[] = {0x3203, EGLint(gles::angle_platform_type(requested)),
                                   EGL_NONE};
            display = get_platform_display(0x3202, EGL_DEFAULT_DISPLAY, attributes);
            EGLint ma = 0, mi = 0;
            if (display != EGL_NO_DISPLAY && eglInitialize(display, &ma, &mi)) {
                backend_ = requested;
                egl_major_ = ma;
                egl_minor_ = mi;
            } else {
                log::print(log::warn, "ANGLE: its %.*s back end did not start (0x%x); trying its default",
                           int(std::strlen(requested)), requested, unsigned(eglGetError()));
                display = EGL_NO_DISPLAY;
            }
        }
        if (display == EGL_NO_DISPLAY) {
            display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
            EGLint ma = 0, mi = 0;
            if (display == EGL_NO_DISPLAY || !eglInitialize(display, &ma, &mi)) {
                log::print(log::error, "EGL: no display (0x%x)", unsigned(eglGetError()));
                return false;
            }
            backend_ = "default";
            egl_major_ = ma;
            egl_minor_ = mi;
        }
    }
    // Stored only once the display is initialised, because shutdown() takes a non-null display_ as
    // its sign that there is something to terminate. Failures after this point leave their cleanup
    // to shutdown().
    display_ = display;

    // eglCreateContext makes a context for whichever API is bound on the thread, so this must come
    // before it.
    eglBindAPI(EGL_OPENGL_ES_API);
    // EGL reads these sizes as minimums: 0 for alpha and depth asks for nothing, yet
    // configurations that have them can still be listed. That is why the real sizes are read back
    // and compared below.
    const EGLint config_attributes[] = {
        EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
        EGL_SURFACE_TYPE,    headless_ ? EGL_PBUFFER_BIT : EGL_WINDOW_BIT,
        EGL_RED_SIZE,        8,
        EGL_GREEN_SIZE,      8,
        EGL_BLUE_SIZE,       8,
        EGL_ALPHA_SIZE,      0,
        EGL_DEPTH_SIZE,      0,
        EGL_STENCIL_SIZE,    0,
        EGL_NONE,
    };
    EGLConfig configs[64];
    EGLint count = 0;
    if (!eglChooseConfig(display, config_attributes, configs, 64, &count) || count <= 0) {
        log::print(log::error, "EGL: no OpenGL ES 3 configuration");
        return false;
    }
    std::vector<gles::ConfigSizes> sizes(size_t(std::min(count, EGLint(64))));
    for (size_t i = 0; i < sizes.size(); ++i) {
        eglGetConfigAttrib(display, configs[i], EGL_RED_SIZE, &sizes[i].red);
        eglGetConfigAttrib(display, configs[i], EGL_GREEN_SIZE, &sizes[i].green);
        eglGetConfigAttrib(display, configs[i], EGL_BLUE_SIZE, &sizes[i].blue);
        eglGetConfigAttrib(display, configs[i], EGL_ALPHA_SIZE, &sizes[i].alpha);
        eglGetConfigAttrib(display, configs[i], EGL_DEPTH_SIZE, &sizes[i].depth);
    }
    // sizes and configs share their indices, so the chosen index fits both.
    config_ = configs[gles::choose_config(sizes)];

    // Newest first, and the loop stops at the first success: where 3.2 is refused but 3.1 works,
    // the second row wins. The last row gives no minor version, for an EGL that does not know that
    // attribute.
    const EGLint versions[4][5] = {
        {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 2, EGL_NONE},
        {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 1, EGL_NONE},
        {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE},
        {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE, 0, 0},
    };
    for (const auto& attributes : versions) {
        context_ = eglCreateContext(display, config_, EGL_NO_CONTEXT, attributes);
        if (context_ != EGL_NO_CONTEXT) break;
    }
    if (context_ == EGL_NO_CONTEXT) {
        // shutdown() tests context_ as a plain pointer, so a failed creation is stored as null.
        context_ = nullptr;
        log::print(log::error, "EGL: no OpenGL ES 3 context (0x%x)", unsigned(eglGetError()));
        return false;
    }

    // Both functions also make the context current, which every GL call below depends on.
    if (headless_ ? !create_pbuffer(width, height) : !create_surface(window)) return false;

    // A driver may return a newer context than was asked for, so the version is read from the
    // context itself.
    GLint major = 3, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    major_ = major;
    minor_ = minor;
    // Names are kept with a space on both sides, the first one included, so that has_extension()
    // can match whole names.
    extensions_ = " ";
    GLint extension_count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extension_count);
    for (GLint i = 0; i < extension_count; ++i) {
        const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (!e) continue;
        extensions_ += e;
        extensions_ += ' ';
    }

    // Either the single extension that covers the whole family or all three separate ones will do;
    // one or two of the three are not enough.
    dxt_ = has_extension("GL_EXT_texture_compression_s3tc") ||
           (has_extension("GL_EXT_texture_compression_dxt1") &&
            has_extension("GL_ANGLE_texture_compression_dxt3") &&
            has_extension("GL_ANGLE_texture_compression_dxt5"));
    if (force_no_dxt_) dxt_ = false;
    float_filter_ = has_extension("GL_OES_texture_float_linear");
    bool es32 = major_ > 3 || (major_ == 3 && minor_ > 1);
    border_clamp_ = es32 || has_extension("GL_EXT_texture_border_clamp") ||
                    has_extension("GL_OES_texture_border_clamp");
    anisotropic_ = has_extension("GL_EXT_texture_filter_anisotropic");
    // Multisampled textures arrived with OpenGL ES 3.1. On 3.0 the entry point stays null and
    // max_samples_ keeps its earlier value.
    if (major_ > 3 || minor_ > 0) {
        tex_storage_ms_ = reinterpret_cast<void*>(eglGetProcAddress("glTexStorage2DMultisample"));
        GLint samples = 1;
        glGetIntegerv(GL_MAX_SAMPLES, &samples);
        max_samples_ = std::max(samples, 1);
    }
    // Only a warning: the device still starts without float targets.
    if (!es32 && !has_extension("GL_EXT_color_buffer_float") &&
        !has_extension("GL_EXT_color_buffer_half_float")) {
        log::print(log::warn,
                   "OpenGL ES: no float render targets (EXT_color_buffer_float): effects will be missing");
    }

    const char* renderer = gl_text(GL_RENDERER);
    const char* vendor = gl_text(GL_VENDOR);
    const char* version = gl_text(GL_VERSION);
    gpu_name = renderer ? renderer : "OpenGL ES";
    vendor_id = gles::vendor_from_gl_vendor(vendor ? vendor : "");
    log::print(log::info, "GPU: %s (%s), %s; EGL %d.%d; DXT %s, float filtering %s, %d samples at most",
               gpu_name.c_str(), vendor ? vendor : "?", version ? version : "?", egl_major_,
               egl_minor_, dxt_ ? "on the card" : "decoded", float_filter_ ? "yes" : "no",
               max_samples_);
    if (vendor_id == 0x1AE0 || vendor_id == 0) vendor_id = gles::vendor_from_description(gpu_name);
    log::print(log::info, "OpenGL through ANGLE's %s back end", backend_.c_str());

    if (has_extension("GL_EXT_buffer_storage")) {
        buffer_storage_ = reinterpret_cast<void*>(eglGetProcAddress("glBufferStorageEXT"));
    }
    if (!buffer_storage_) {
        log::print(log::info, "OpenGL ES: no EXT_buffer_storage; uniforms are made anew for each draw");
    } else {
        GLint align = 0;
        glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &align);
        // upload_constants() divides by this value, so it must never be 0; an unusable answer from
        // the driver becomes 256, and anything below 16 is raised to 16.
        ring_align_ = align > 0 ? uint64_t(align) : 256;
        ring_align_ = std::max<uint64_t>(ring_align_, 16);
        // Persistent lets the buffer stay mapped while the card reads it, and coherent makes
        // writes visible without a flush. The storage must be created with the flags that the
        // mapping then asks for, hence one constant for both.
        const GLbitfield flags =
            GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT_EXT | GL_MAP_COHERENT_BIT_EXT;
        // Made through the uniform-buffer binding point: Mesa chooses a buffer's kind by the
        // target its storage is made through, and draws on llvmpipe take about a tenth longer
        // with a ring made through the copy target.
        glGenBuffers(1, &ring_);
        glBindBuffer(GL_UNIFORM_BUFFER, ring_);
        reinterpret_cast<PFNGLBUFFERSTORAGEEXTPROC>(buffer_storage_)(
            GL_UNIFORM_BUFFER, GLsizeiptr(kRingBytes), nullptr, flags);
        ring_mapped_ = static_cast<uint8_t*>(
            glMapBufferRange(GL_UNIFORM_BUFFER, 0, GLsizeiptr(kRingBytes), flags));
        glBindBuffer(GL_UNIFORM_BUFFER, 0);
        if (ring_mapped_) {
            log::print(log::info, "OpenGL ES: uniforms stream through a %zu MB ring (offsets aligned to %zu)",
                       size_t(kRingBytes >> 20), size_t(ring_align_));
        } else {
            log::print(log::warn,
                       "OpenGL ES: the uniform ring could not be mapped (0x%x); uniforms are made anew for each draw",
                       unsigned(glGetError()));
            // With ring_mapped_ null, create_buffer() gives constant buffers their own GL storage
            // and present() leaves the ring alone.
            glDeleteBuffers(1, &ring_);
            ring_ = 0;
        }
    }

    // One vertex array stays bound for as long as the context is used; attribute and index
    // bindings are state of this object.
    glGenVertexArrays(1, &vertex_array_);
    glBindVertexArray(vertex_array_);
    glGenFramebuffers(1, &scratch_fb_);
    // The highest value of the index type, 0xFFFF for 16-bit indices, restarts the primitive and
    // cannot address a vertex.
    glEnable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
    // Rows are tightly packed. With GL's default of 4, a row of three one-byte pixels would be
    // read as four bytes and each later row would shift.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Filled in only now, because create_surface() may have changed width and height.
    back_buffer_.desc = TextureDesc{};
    back_buffer_.desc.width = width;
    back_buffer_.desc.height = height;
    back_buffer_.desc.render_target = 1;
    back_buffer_.bytes = texture_bytes(back_buffer_.desc);
    return true;
}

// Needs config_ and context_. It does not free an earlier surface, so attach_window() calls
// destroy_surface() first.
bool DeviceGLES::create_surface(void* window) {
    std::string why;
    uintptr_t native = gles::native_window(window, &why);
    if (!native) {
        log::print(log::error, "EGL: the window has no native handle to draw on (%s)", why.c_str());
        return false;
    }
    EGLSurface surface =
        eglCreateWindowSurface(display_, config_, EGLNativeWindowType(native), nullptr);
    if (surface == EGL_NO_SURFACE) {
        log::print(log::error, "eglCreateWindowSurface failed (0x%x)", unsigned(eglGetError()));
        return false;
    }
    // Stored before eglMakeCurrent, so that if that call fails shutdown() still destroys the
    // surface.
    surface_ = surface;
    if (!eglMakeCurrent(display_, surface, surface, context_)) {
        log::print(log::error, "eglMakeCurrent failed (0x%x)", unsigned(eglGetError()));
        return false;
    }
    // The surface knows its real size in pixels, which can differ from the size asked for. An
    // answer of 0 keeps the old values.
    EGLint w = 0, h = 0;
    eglQuerySurface(display_, surface, EGL_WIDTH, &w);
    eglQuerySurface(display_, surface, EGL_HEIGHT, &h);
    if (w > 0 && h > 0) {
        width = w;
        height = h;
    }
    // The interval belongs to the surface that is current, so it can only be set after
    // eglMakeCurrent.
    eglSwapInterval(display_, vsync);
    return true;
}

// The new pbuffer is made current before the old one is destroyed. If either step fails, surface_
// still holds the old surface, and resize() returns false with its sizes unchanged.
bool DeviceGLES::create_pbuffer(int32_t w, int32_t h) {
    const EGLint attributes[] = {EGL_WIDTH, w, EGL_HEIGHT, h, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display_, config_, attributes);
    if (surface == EGL_NO_SURFACE) {
        log::print(log::error, "eglCreatePbufferSurface failed (0x%x)", unsigned(eglGetError()));
        return false;
    }
    if (!eglMakeCurrent(display_, surface, surface, context_)) {
        log::print(log::error, "eglMakeCurrent failed (0x%x)", unsigned(eglGetError()));
        eglDestroySurface(display_, surface);
        return false;
    }
    if (surface_) eglDestroySurface(display_, surface_);
    surface_ = surface;
    return true;
}

// The context stays alive and only lets go of the surface, so textures, buffers and programs
// survive until another window is attached. Releasing comes first because EGL puts off destroying
// a surface that is current.
void DeviceGLES::destroy_surface() {
    if (!surface_) return;
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
    eglDestroySurface(display_, surface_);
    surface_ = nullptr;
}

// The spaces around the name stop a partial match: looking for GL_EXT_buffer_storage does not find
// a longer name that merely begins with it.
bool DeviceGLES::has_extension(const char* name) const {
    std::string needle = std::string(" ") + name + " ";
    return extensions_.find(needle) != std::string::npos;
}

bool DeviceGLES::resize(int32_t w, int32_t h) {
    // An empty size, as a minimised window may report, is refused and the last good size stays.
    if (w <= 0 || h <= 0) return false;
    // An off-screen surface does not follow a window: it is made anew at the new size.
    if (headless_ && display_ && context_ && (w != width || h != height)) {
        if (!create_pbuffer(w, h)) return false;
    }
    width = w;
    height = h;
    back_buffer_.desc.width = w;
    back_buffer_.desc.height = h;
    back_buffer_.bytes = texture_bytes(back_buffer_.desc);
    return true;
}

bool DeviceGLES::attach_window(void* window) {
    if (!window || !context_) return false;
    destroy_surface();
    // Cleared before the surface is made: from here the size follows the window, and resize() must
    // no longer build pbuffers.
    headless_ = false;
    if (!create_surface(window)) return false;
    // No recorded binding is relied on after the change, so the next draw applies its state anew.
    // The vertex array is not among those records and is bound by hand.
    forget_applied();
    glBindVertexArray(vertex_array_);
    return true;
}

// Afterwards surface_ is null and present() returns at once, while the context and its resources
// wait for attach_window().
void DeviceGLES::detach_window() {
    if (!display_) return;
    destroy_surface();
}

// --- frames ------------------------------------------------------------------------------

void DeviceGLES::begin_frame(const float rgba[4]) {
    // The window can change size without a call to resize(), so the surface is asked at the start
    // of each frame, before the viewport is set from width and height.
    if (surface_) {
        EGLint w = 0, h = 0;
        eglQuerySurface(display_, surface_, EGL_WIDTH, &w);
        eglQuerySurface(display_, surface_, EGL_HEIGHT, &h);
        if (w > 0 && h > 0 && (w != width || h != height)) {
            width = w;
            height = h;
            back_buffer_.desc.width = w;
            back_buffer_.desc.height = h;
            back_buffer_.bytes = texture_bytes(back_buffer_.desc);
        }
    }
    TargetRef colour{&back_buffer_, 0};
    set_targets(std::span<const TargetRef>(&colour, 1), TargetRef{});
    clear_colour(colour, rgba);
    set_viewport(Viewport{0, 0, float(width), float(height)});
}

void DeviceGLES::present() {
    if (!surface_ || lost) return;
    // The fence for this frame's uniforms has to follow the draws that read them, so the segment
    // is closed here, once the frame's drawing is done.
    if (ring_mapped_) advance_ring();
    // Uploads are stamped with the frame number, so each constant buffer is copied into the ring
    // again when next used.
    ++frame_;
    if (!eglSwapBuffers(display_, surface_)) {
        EGLint e = eglGetError();
        // lost stays set: later presents return early and upload_constants() refuses to write.
        if (e == EGL_CONTEXT_LOST) {
            lost = 1;
            log::print(log::error, "The graphics device was lost (EGL_CONTEXT_LOST)");
        } else if (e != EGL_BAD_NATIVE_WINDOW && e != EGL_BAD_SURFACE) {
            log::print(log::warn, "eglSwapBuffers failed (0x%x)", unsigned(e));
        }
    }
    // vsync can be changed from outside at any time; it reaches EGL after the next swap, and only
    // when it differs from the value last applied here.
    if (vsync != applied_interval_) {
        eglSwapInterval(display_, vsync);
        applied_interval_ = vsync;
    }
}

// Must run before present(), since a swap may leave the back buffer's contents undefined.
bool DeviceGLES::read_back(Image& out) {
    bind_framebuffer(0);
    out.width = width;
    out.height = height;
    size_t row = size_t(width) * 4;
    out.pixels.assign(row * size_t(height), 0);
    std::vector<uint8_t> rows(out.pixels.size());
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL returns the bottom row first, and the image wants the top row first. With a height of 3,
    // output rows 0, 1, 2 come from rows 2, 1, 0.
    for (int32_t i = 0; i < height; ++i) {
        std::memcpy(out.pixels.data() + size_t(i) * row,
                    rows.data() + size_t(height - 1 - i) * row, row);
    }
    // The back buffer's alpha carries no meaning for the image, so every pixel is made opaque.
    for (size_t p = 3; p < out.pixels.size(); p += 4) out.pixels[p] = 255;
    return glGetError() == GL_NO_ERROR;
}

// Skips the GL call when the name is already bound. Code that calls glBindFramebuffer directly
// must put the old binding back or update bound_fb_, or a needed bind would be skipped here.
void DeviceGLES::bind_framebuffer(uint32_t name) {
    if (bound_fb_ != int64_t(name)) {
        glBindFramebuffer(GL_FRAMEBUFFER, name);
        ++applied_counts.framebuffers;
        bound_fb_ = name;
    }
}

// --- buffers and the uniform ring --------------------------------------------------------

std::shared_ptr<Buffer> DeviceGLES::create_buffer(BufferKind kind, const void* data,
                                                  uint64_t size, bool dynamic) {
    auto buffer = std::make_shared<BufferGL>();
    buffer->kind = kind;
    buffer->size = size;
    buffer->device = link_;
    // A constant buffer bigger than a ring segment could not be streamed: it keeps a GL buffer.
    if (kind == BufferKind::constant && dynamic && ring_mapped_ && size <= kSegmentBytes) {
        // Such a buffer lives in CPU memory and has no GL name; its bytes reach the card in
        // upload_constants(). Zero filling gives it defined contents when data is null.
        buffer->cpu.assign(size_t(size), 0);
        if (data) std::memcpy(buffer->cpu.data(), data, size_t(size));
        return buffer;
    }
    // GL takes sizes as a signed type, so a larger value would turn negative in the cast.
    if (size > uint64_t(PTRDIFF_MAX)) return nullptr;
    glGenBuffers(1, &buffer->name);
    // The copy target is used because no draw reads from it. Binding to the index target would
    // change the bound vertex array, and the uniform records would not know of a change either.
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer->name);
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(size), data,
                 dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    bool out_of_memory = glGetError() == GL_OUT_OF_MEMORY;
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    // The name is not leaked: dropping the last reference runs ~BufferGL(), which deletes it.
    if (out_of_memory) return nullptr;
    return buffer;
}

void DeviceGLES::update_buffer(Buffer& b, const void* data, uint64_t size) {
    auto& buffer = static_cast<BufferGL&>(b);
    if (!data) return;
    if (!buffer.cpu.empty()) {
        // The same bytes again keep the upload already in the ring: no copy and no new binding,
        // which would make the driver take in every constant buffer again at the next draw.
        const size_t n = size_t(std::min<uint64_t>(size, buffer.cpu.size()));
        if (std::memcmp(buffer.cpu.data(), data, n) == 0) return;
        std::memcpy(buffer.cpu.data(), data, n);
        // Nothing is sent yet. The new version makes upload_constants() copy the bytes at the next
        // use, so several updates between draws cost one upload.
        ++buffer.version;
        return;
    }
    if (buffer.name == 0) return;
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer.name);
    // Null data gives the buffer fresh storage, so draws still in flight keep reading the old one
    // and the CPU need not wait for them.
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(buffer.size), nullptr, GL_DYNAMIC_DRAW);
    // Writing less than the whole buffer leaves the rest undefined, because the storage is new: 64
    // bytes into a 256-byte buffer keep none of the other 192.
    glBufferSubData(GL_COPY_WRITE_BUFFER, 0, GLsizeiptr(std::min(size, buffer.size)), data);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

// The ring has three segments, used in the order 0, 1, 2, 0. The one being left gets a fence
// behind all commands so far, and the one being entered must have its own fence signalled before
// it is written. Called once per frame by present() and in mid-frame when a segment is full.
void DeviceGLES::advance_ring() {
    auto& closing = ring_fences_[ring_segment_];
    if (closing) glDeleteSync(static_cast<GLsync>(closing));
    closing = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    ring_segment_ = (ring_segment_ + 1) % 3;
    ring_head_ = 0;
    // Marks every earlier upload as out of date, so no buffer goes on using an offset in a segment
    // that will be overwritten.
    ++ring_epoch_;
    void*& fence = ring_fences_[ring_segment_];
    // No fence means the segment has not been used yet, as on the first lap, so there is nothing
    // to wait for.
    if (!fence) return;
    GLsync sync = static_cast<GLsync>(fence);
    auto result = gles::wait_fence_in_steps(
        [&] {
            // Waits up to 1,000,000,000 ns, one second, for each step. The flush bit sends the
            // fence to the card; left in an unsent queue, it might never signal.
            GLenum r = glClientWaitSync(sync, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
            if (r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED) {
                return gles::FenceAnswer::signalled;
            }
            return r == GL_TIMEOUT_EXPIRED ? gles::FenceAnswer::timed_out
                                           : gles::FenceAnswer::failed;
        },
        kFenceWaitSteps);
    if (result.timeouts > 0 && !ring_wait_logged_) {
        ring_wait_logged_ = true;
        log::print(log::warn,
                   "OpenGL ES: the card was still reading uniforms of a frame after 1 s; waiting for it");
    }
    if (!result.signalled && !lost) {
        // The segment may still be read: writing it would change what the card draws.
        lost = 1;
        log::print(log::error, "The graphics device stopped answering (a uniform ring fence did not signal)");
    }
    // Deleted whatever the outcome, and the slot is emptied so that neither a later lap nor
    // shutdown() deletes it again.
    glDeleteSync(sync);
    fence = nullptr;
}

// Puts the buffer's bytes in the ring if needed and binds that range to the slot. False means the
// device is lost and the binding was not made.
bool DeviceGLES::upload_constants(uint32_t slot, BufferGL& buffer) {
    if (lost) return false;
    uint64_t size = buffer.cpu.size();
    uint64_t offset = buffer.uploaded_offset;
    // An earlier copy is reused only while its contents, frame and ring segment are all unchanged;
    // one buffer used by many draws in a frame is then copied once.
    if (buffer.uploaded_version != buffer.version || buffer.uploaded_frame != frame_ ||
        buffer.uploaded_epoch != ring_epoch_) {
        // Rounds the head up to the alignment that GL demands for uniform offsets: with an
        // alignment of 256, a head of 300 gives (300 + 255) / 256 * 256 = 512, and a head of 512
        // stays there.
        uint64_t v = (ring_head_ + ring_align_ - 1) / ring_align_ * ring_align_;
        // A range may not run past its segment, since a fence guards one segment only. After
        // moving on it fits at 0, because create_buffer() streams nothing larger than a segment.
        if (v + size > kSegmentBytes) {
            advance_ring();
            if (lost) return false;
            v = 0;
        }
        offset = uint64_t(ring_segment_) * kSegmentBytes + v;
        std::memcpy(ring_mapped_ + offset, buffer.cpu.data(), size_t(size));
        ring_head_ = v + size;
        buffer.uploaded_offset = offset;
        buffer.uploaded_version = buffer.version;
        buffer.uploaded_frame = frame_;
        buffer.uploaded_epoch = ring_epoch_;
    }
    UniformSlot& applied = uniform_slots_[slot];
    // All three values count: after a fresh copy the ring's name and the size are the same and
    // only the offset has moved.
    if (applied.name != ring_ || applied.offset != offset || applied.size != size) {
        glBindBufferRange(GL_UNIFORM_BUFFER, slot, ring_, GLintptr(offset), GLsizeiptr(size));
        ++applied_counts.uniforms;
        applied = {ring_, offset, size};
    }
    return true;
}

// --- shutdown ----------------------------------------------------------------------------

void DeviceGLES::shutdown() {
    // Makes repeated calls harmless, so the destructor can follow an explicit shutdown().
    if (!display_) return;
    if (surface_ || context_) {
        if (ring_) {
            // The context is going away, so the fences are dropped without waiting for them.
            for (auto& fence : ring_fences_) {
                if (fence) glDeleteSync(static_cast<GLsync>(fence));
                fence = nullptr;
            }
            glBindBuffer(GL_COPY_WRITE_BUFFER, ring_);
            if (ring_mapped_) glUnmapBuffer(GL_COPY_WRITE_BUFFER);
            glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
            glDeleteBuffers(1, &ring_);
        }
        // Each cached sampler owns two GL objects, and both must go.
        for (auto& s : samplers_) {
            glDeleteSamplers(1, &s->primary);
            glDeleteSamplers(1, &s->nearest);
        }
        for (auto& [key, name] : framebuffers_) glDeleteFramebuffers(1, &name);
        for (auto& [key, name] : shaders_) glDeleteShader(name);
        if (scratch_fb_) glDeleteFramebuffers(1, &scratch_fb_);
        if (vertex_array_) glDeleteVertexArrays(1, &vertex_array_);
    }
    // The fields return to their starting values, so a later init() on the same object does not
    // inherit names or pointers from the dead context.
    ring_ = 0;
    ring_mapped_ = nullptr;
    ring_align_ = 256;
    ring_head_ = 0;
    ring_segment_ = 0;
    frame_ = 1;
    scratch_fb_ = 0;
    vertex_array_ = 0;
    blends_.clear();
    rasters_.clear();
    depths_.clear();
    samplers_.clear();
    framebuffers_.clear();
    shaders_.clear();
    program_ = nullptr;
    blend_ = nullptr;
    raster_ = nullptr;
    depth_ = nullptr;
    std::fill(std::begin(sampler_slots_), std::end(sampler_slots_), nullptr);
    std::fill(std::begin(textures_), std::end(textures_), nullptr);
    std::fill(std::begin(constants_), std::end(constants_), nullptr);
    vertex_buffer_ = nullptr;
    index_buffer_ = nullptr;
    forget_applied();
    ui_started_ = false;
    // Resources still held elsewhere lose the device: their GL objects go with the context.
    *link_ = nullptr;
    // Resources made after this need a live cell of their own; the old one must stay null for
    // those still holding it.
    link_ = std::make_shared<DeviceGLES*>(this);
    // Nothing may be current when the surface and context are destroyed, or EGL would put off
    // their destruction.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (surface_) eglDestroySurface(display_, surface_);
    if (context_) eglDestroyContext(display_, context_);
    eglTerminate(display_);
    display_ = nullptr;
    context_ = nullptr;
    surface_ = nullptr;
}

// --- clears and resolve ------------------------------------------------------------------

void DeviceGLES::clear_colour(TargetRef target, const float rgba[4]) {
    if (!target.texture) return;
    auto* texture = static_cast<TextureGL*>(target.texture);
    // Clears obey the colour mask, so it is opened fully. What the last draw applied is then no
    // longer true, and the records below are reset so that the next draw sets its state again.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    valid_ = false;
    applied_draw_mask_ = 255;
    int64_t previous = bound_fb_;
    // With kUnset there is no known name to restore, so 0 is bound; bound_fb_ stays kUnset, and
    // the next bind still goes to GL.
    GLuint restore = previous == kUnset ? 0 : GLuint(previous);
    if (texture->external) {
        // Of the external textures only the device's own back buffer can be cleared, as
        // framebuffer 0.
        if (texture != &back_buffer_) return;
        if (bound_fb_ != 0) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glClearBufferfv(GL_COLOR, 0, rgba);
            glBindFramebuffer(GL_FRAMEBUFFER, restore);
        } else {
            glClearBufferfv(GL_COLOR, 0, rgba);
        }
        return;
    }
    // A target that is already attached to the bound framebuffer is cleared in place, which saves
    // two binds.
    if (bound_fb_ != 0 && bound_fb_ != kUnset) {
        for (int32_t i = 0; i < colour_target_count; ++i) {
            if (colour_targets[i].texture == target.texture &&
                colour_targets[i].layer == target.layer) {
                // OpenGL ES lets draw buffer i name only attachment i or none. For target 2 the
                // list is none, none, attachment 2, with a count of 3, so the other targets stay
                // untouched.
                GLenum buffers[4] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE};
                buffers[i] = GL_COLOR_ATTACHMENT0 + GLenum(i);
                glDrawBuffers(i + 1, buffers);
                glClearBufferfv(GL_COLOR, i, rgba);
                return;
            }
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, scratch_fb_);
    attach(GL_COLOR_ATTACHMENT0, target);
    GLenum attachment = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &attachment);
    glClearBufferfv(GL_COLOR, 0, rgba);
    // Detached again, or the scratch framebuffer would keep the texture's storage alive and leave
    // it beside the depth texture of a later clear_depth().
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, restore);
}

void DeviceGLES::clear_depth(TargetRef target, float depth) {
    if (!target.texture) return;
    auto* texture = static_cast<TextureGL*>(target.texture);
    if (texture->external) return;
    // Depth clears obey the depth mask, so writing is switched on, and valid_ is dropped because
    // the applied depth state has changed.
    glDepthMask(GL_TRUE);
    valid_ = false;
    bool d24s8 = texture->desc.format == TextureFormat::d24s8;
    auto clear = [&] {
        // The combined format is cleared in one call, which also sets stencil to 0.
        if (d24s8) {
            glClearBufferfi(GL_DEPTH_STENCIL, 0, depth, 0);
        } else {
            glClearBufferfv(GL_DEPTH, 0, &depth);
        }
    };
    if (depth_target.texture == target.texture && depth_target.layer == target.layer &&
        bound_fb_ != 0 && bound_fb_ != kUnset) {
        clear();
        return;
    }
    GLuint restore = bound_fb_ == kUnset ? 0 : GLuint(bound_fb_);
    GLenum point = d24s8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    glBindFramebuffer(GL_FRAMEBUFFER, scratch_fb_);
    attach(point, target);
    // The scratch framebuffer has no colour attachment here. Draw buffers are part of a
    // framebuffer's state, so clear_colour() sets them again on its own turn.
    GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    clear();
    glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, restore);
}

void DeviceGLES::resolve(Texture& destination, Texture& source) {
    TargetRef src{&source, 0}, dst{&destination, 0};
    // Both framebuffers are fetched before either is bound, because making a missing one binds it
    // and would disturb the read or draw binding.
    GLuint read = framebuffer_for(&src, 1, TargetRef{});
    GLuint draw = framebuffer_for(&dst, 1, TargetRef{});
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
    GLenum attachment = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &attachment);
    // A blit from a multisampled source averages its samples. OpenGL ES then wants matching
    // formats and equal rectangles, so both textures should have the same size.
    glBlitFramebuffer(0, 0, source.desc.width, source.desc.height, 0, 0, destination.desc.width,
                      destination.desc.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Read and draw were bound separately, past bind_framebuffer(), so the recorded binding is
    // dropped and the next bind is sent to GL.
    bound_fb_ = kUnset;
    applied_draw_mask_ = 255;
}

// --- framebuffers ------------------------------------------------------------------------

uint32_t DeviceGLES::framebuffer_for(const TargetRef* colours, int32_t count, TargetRef depth) {
    // The key has five parts: 0 to 3 for colour targets by position, 4 for depth. A null colour
    // leaves its part empty, so the same texture in slot 0 and in slot 1 makes two framebuffers.
    count = std::clamp(count, 0, 4);
    FramebufferKey key;
    for (int32_t i = 0; i < count; ++i) {
        if (auto* t = static_cast<TextureGL*>(colours[i].texture)) {
            key.parts[size_t(i)] = {t->serial, colours[i].layer};
        }
    }
    auto* depth_texture = static_cast<TextureGL*>(depth.texture);
    // The external placeholder attaches nothing, so a set with it and a set without depth share
    // one framebuffer.
    if (depth_texture && !depth_texture->external) key.parts[4] = {depth_texture->serial, depth.layer};
    // A framebuffer found in the cache is returned without being bound; binding is left to the
    // caller.
    if (auto it = framebuffers_.find(key); it != framebuffers_.end()) return it->second;

    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    // Making one leaves it bound, and the record has to say so.
    bound_fb_ = fb;
    for (int32_t i = 0; i < count; ++i) attach(GL_COLOR_ATTACHMENT0 + GLenum(i), colours[i]);
    if (depth_texture) {
        attach(depth_texture->desc.format == TextureFormat::d24s8 ? GL_DEPTH_STENCIL_ATTACHMENT
                                                                   : GL_DEPTH_ATTACHMENT,
               depth);
    }
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        log::print(log::warn, "OpenGL ES: framebuffer incomplete (0x%x)", unsigned(status));
    }
    // An incomplete framebuffer is cached too, so its warning appears once per combination and not
    // at every use.
    framebuffers_[key] = fb;
    return fb;
}

// Works on whatever is bound to GL_FRAMEBUFFER and attaches mip level 0. Null and external
// textures are skipped, which leaves the point empty.
void DeviceGLES::attach(uint32_t point, TargetRef target) {
    auto* t = static_cast<TextureGL*>(target.texture);
    if (!t || t->external) return;
    if (t->desc.kind == TextureKind::array2d) {
        glFramebufferTextureLayer(GL_FRAMEBUFFER, point, t->name, 0, target.layer);
    } else if (t->desc.kind == TextureKind::cube) {
        // The six face constants follow one another, so the layer is the face number: layer 2
        // gives the positive Y face.
        glFramebufferTexture2D(GL_FRAMEBUFFER, point,
                               GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(target.layer), t->name, 0);
    } else {
        // The target must match the kind the texture was made as, so two or more samples need the
        // multisample target.
        glFramebufferTexture2D(GL_FRAMEBUFFER, point,
                               t->desc.samples >= 2 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D,
                               t->name, 0);
    }
}

// Clears records only and makes no GL call. The chosen program, textures and targets are kept, so
// the next draw applies them from scratch. Needed whenever GL's state may differ from what was
// recorded.
void DeviceGLES::forget_applied() {
    applied_program_ = nullptr;
    applied_blend_ = nullptr;
    applied_raster_ = nullptr;
    applied_depth_ = nullptr;
    applied_draw_mask_ = 255;
    for (auto& u : units_) u = {};
    for (auto& s : uniform_slots_) s = {};
    applied_vb_ = nullptr;
    applied_stride_ = 0;
    applied_layout_program_ = nullptr;
    applied_attrib_bits_ = 0;
    applied_index_buffer_ = 0;
    valid_ = false;
    bound_fb_ = kUnset;
}

}  // namespace eng
