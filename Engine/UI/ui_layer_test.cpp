// The UI layer over a stand-in device (no drawing) and a window without a native handle.
#include "Engine/UI/ui_layer.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "Engine/Platform/window.h"
#include "Engine/Render/device_missing.h"
#include "Engine/UI/imgui_compat.h"
#include "Engine/UI/ui_fonts.h"

namespace eng {
namespace {

namespace stdfs = std::filesystem;

// Builds the atlas where a real back end would make its texture, and counts the UI calls.
class FakeUiDevice : public DeviceMissing {
public:
    FakeUiDevice() : DeviceMissing(DeviceKind::gles) {
        width = 800;
        height = 600;
    }
    bool ui_init() override {
        ++inits;
        return ok;
    }
    void ui_shutdown() override { ++shutdowns; }
    void ui_new_frame() override {
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    void ui_render() override { ++renders; }

    bool ok = true;
    int inits = 0, shutdowns = 0, renders = 0;
};

void style_for_tests(ImGuiStyle& style) {
    style.WindowPadding = ImVec2(10, 10);
    style.Alpha = 0.9f;
}

class TempFolder {
public:
    TempFolder() {
        static int n = 0;
        path = stdfs::temp_directory_path() /
               ("ui_layer_test_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
        stdfs::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ec;
        stdfs::remove_all(path, ec);
    }
    // The system font file under the table's relative name.
    bool add(const char* relative) {
        stdfs::path from = system_font_folder() / relative;
        if (!stdfs::exists(from)) return false;
        stdfs::create_directories((path / relative).parent_path());
        stdfs::create_symlink(from, path / relative);
        return true;
    }
    stdfs::path path;
};

// Fonts learn their names when the atlas is built.
std::string name_of(const ImFont* font) {
    if (!ImGui::GetIO().Fonts->IsBuilt()) ImGui::GetIO().Fonts->Build();
    return font ? font->GetDebugName() : "(null)";
}

class UiLayerTest : public ::testing::Test {
protected:
    // An empty font folder keeps the atlas small: every font is the built-in one.
    bool start(const stdfs::path& folder) {
        ui.font_folder = folder;
        return ui.init(window, device, style_for_tests);
    }
    void frame(float scale) {
        ui.begin_frame(scale);
        ui.end_frame();
    }

    TempFolder empty;
    Window window;  // never created: no native handle
    FakeUiDevice device;
    UiLayer ui;
};

TEST_F(UiLayerTest, ScaleIsClampedAndRoundedAndRebuildsTheStyleOnlyWhenItChanges) {
    ASSERT_TRUE(start(empty.path));
    EXPECT_EQ(ui.scale, 0.0f);
    frame(1.0f);  // the first frame always builds the style
    EXPECT_EQ(ui.scale, 1.0f);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowPadding.x, 10);
    ImGui::GetStyle().Alpha = 0.5f;  // survives while the style is not rebuilt

    frame(1.01f);
    EXPECT_EQ(ui.scale, 1.0f);
    EXPECT_EQ(ImGui::GetStyle().Alpha, 0.5f);

    frame(1.02f);
    EXPECT_FLOAT_EQ(ui.scale, 1.025f);
    EXPECT_EQ(ImGui::GetStyle().Alpha, 0.9f);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowPadding.x, std::floor(10 * 1.025f));

    frame(2.0f);
    frame(1.0f);  // from a fresh style: no compounding
    EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowPadding.x, 10);

    frame(0.2f);
    EXPECT_EQ(ui.scale, 0.5f);
    frame(9.0f);
    EXPECT_EQ(ui.scale, 4.0f);
    EXPECT_EQ(device.renders, 7);
}

TEST_F(UiLayerTest, FontsAreRasterisedAgainWhenTheirPixelSizeChanges) {
    TempFolder folder;
    if (!folder.add(ui_font_files()[kFontRegular].first)) GTEST_SKIP() << "no DejaVu fonts";
    ASSERT_TRUE(start(folder.path));
    frame(1.0f);
    EXPECT_EQ(ui.regular()->FontSize, 16);
    EXPECT_EQ(device.inits, 1);
    frame(1.025f);  // still 16 px: the atlas stays
    EXPECT_EQ(device.inits, 1);
    frame(2.0f);
    EXPECT_EQ(ui.regular()->FontSize, 32);
    EXPECT_EQ(ImGui::GetIO().FontDefault, ui.regular());
    // The device made its UI objects anew for the new atlas.
    EXPECT_EQ(device.shutdowns, 1);
    EXPECT_EQ(device.inits, 2);
    EXPECT_EQ(ImGui::GetIO().FontGlobalScale, 1.0f);
}

TEST_F(UiLayerTest, FontFallBacks) {
    const UiFontFile* table = ui_font_files();
    {
        // No files at all: all eight are the library's built-in font.
        ASSERT_TRUE(start(empty.path));
        for (ImFont* f : ui.fonts) EXPECT_EQ(f, ui.regular());
        EXPECT_NE(name_of(ui.regular()).find("ProggyClean"), std::string::npos);
        ui.shutdown();
    }
    {
        // Only the regular face: dazudad finds it as its second file; everything else falls
        // back along the chain to regular (korean through dazudad_bold and semibold).
        TempFolder folder;
        if (!folder.add(table[kFontRegular].first)) GTEST_SKIP() << "no DejaVu fonts";
        ASSERT_TRUE(start(folder.path));
        EXPECT_EQ(ui.semibold(), ui.regular());
        EXPECT_EQ(ui.display(), ui.regular());
        EXPECT_EQ(ui.mono(), ui.regular());
        EXPECT_EQ(ui.heavy(), ui.regular());
        EXPECT_NE(ui.dazudad(), ui.regular());
        EXPECT_EQ(name_of(ui.dazudad()), "DejaVuSans.ttf, 16px");
        EXPECT_EQ(ui.dazudad_bold(), ui.regular());
        EXPECT_EQ(ui.korean(), ui.regular());
        ui.shutdown();
    }
    {
        // Regular and bold: semibold, heavy, display (no condensed face), dazudad_bold (its
        // second file) and korean all resolve to bold faces.
        TempFolder folder;
        ASSERT_TRUE(folder.add(table[kFontRegular].first));
        ASSERT_TRUE(folder.add(table[kFontSemibold].first));
        ASSERT_TRUE(start(folder.path));
        EXPECT_EQ(name_of(ui.semibold()), "DejaVuSans-Bold.ttf, 16px");
        EXPECT_EQ(ui.display(), ui.semibold());
        EXPECT_EQ(name_of(ui.heavy()), "DejaVuSans-Bold.ttf, 16px");
        EXPECT_EQ(name_of(ui.dazudad_bold()), "DejaVuSans-Bold.ttf, 16px");
        EXPECT_EQ(ui.korean(), ui.dazudad_bold());
        EXPECT_EQ(ui.mono(), ui.regular());
    }
}

TEST_F(UiLayerTest, KoreanFontCarriesHangul) {
    TempFolder folder;
    const UiFontFile& korean = ui_font_files()[kFontKorean];
    if (!folder.add(korean.first)) GTEST_SKIP() << "no Nanum fonts";
    ASSERT_TRUE(start(folder.path));
    frame(1.0f);
    EXPECT_EQ(name_of(ui.korean()), "NanumGothicBold.ttf, 16px");
    EXPECT_NE(ui.korean()->FindGlyphNoFallback(0xD55C), nullptr);  // 한
    EXPECT_NE(ui.korean()->FindGlyphNoFallback('A'), nullptr);
}

TEST_F(UiLayerTest, TopMarginMovesTheWorkAreaForOneFrame) {
    ASSERT_TRUE(start(empty.path));
    for (auto [margin, top, height] : {std::tuple{80.0f, 80.0f, 520.0f},
                                       std::tuple{400.0f, 300.0f, 300.0f},
                                       std::tuple{0.0f, 0.0f, 600.0f}}) {
        ui.top_margin = margin;
        frame(1.0f);
        const ImGuiViewport* v = ImGui::GetMainViewport();
        EXPECT_EQ(v->WorkPos.y, top) << margin;
        EXPECT_EQ(v->WorkSize.y, height) << margin;
    }
}

TEST_F(UiLayerTest, SyntheticPointerHovers) {
    ASSERT_TRUE(start(empty.path));
    auto hovered_frame = [&] {
        ui.begin_frame(1.0f);
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(200, 200));
        ImGui::Begin("probe");
        bool hovered = ImGui::IsWindowHovered();
        ImGui::End();
        ui.end_frame();
        return hovered;
    };
    hovered_frame();
    EXPECT_FALSE(hovered_frame());
    EXPECT_FALSE(ImGui::IsMousePosValid());
    ui.synthetic_pointer[0] = 100;
    ui.synthetic_pointer[1] = 50;
    hovered_frame();
    EXPECT_TRUE(hovered_frame());
    EXPECT_EQ(ImGui::GetIO().MousePos.x, 100);
}

TEST_F(UiLayerTest, ShutdownUndoesOnlyACompletedInit) {
    ui.shutdown();  // never started
    EXPECT_EQ(device.shutdowns, 0);
    device.ok = false;
    EXPECT_FALSE(start(empty.path));  // the device's UI back end refused
    EXPECT_EQ(ui.started, 0);
    ui.shutdown();
    EXPECT_EQ(device.shutdowns, 0);
    device.ok = true;
    ASSERT_TRUE(start(empty.path));
    ui.shutdown();
    ui.shutdown();
    EXPECT_EQ(device.shutdowns, 1);
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
}

// The pointer's source follows the last pointer event: touch-made mouse events and fingers are
// touch, the mouse's own events are mouse, other events leave it.
TEST(PointerSource, FollowsTheLastPointerEvent) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    struct Row {
        uint32_t type;
        uint32_t which;
        bool touch;
    };
    const Row rows[] = {
        {SDL_MOUSEMOTION, 0, false},        {SDL_MOUSEMOTION, SDL_TOUCH_MOUSEID, true},
        {SDL_KEYUP, 0, true},               {SDL_MOUSEWHEEL, 0, false},
        {SDL_FINGERDOWN, 0, true},          {SDL_MOUSEWHEEL, SDL_TOUCH_MOUSEID, true},
        {SDL_MOUSEMOTION, 3, false},
    };
    for (const Row& row : rows) {
        SDL_Event e{};
        e.type = row.type;
        if (row.type == SDL_MOUSEMOTION) e.motion.which = row.which;
        if (row.type == SDL_MOUSEWHEEL) e.wheel.which = row.which;
        imgui_compat::platform_event(e);
        EXPECT_EQ(imgui_compat::pointer_touch(), row.touch) << "event " << row.type;
    }
    ImGui::DestroyContext(context);
}

}  // namespace
}  // namespace eng
