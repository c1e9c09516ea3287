// The toolkit's state lives and dies with the library context it belongs to.
#include "Engine/UI/toolkit_state.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "Engine/Render/blur_hook.h"
#include "Engine/UI/Icons/icons.h"
#include "Engine/UI/Motion/motion.h"
#include "Engine/UI/Widgets/command_palette.h"
#include "Engine/UI/Widgets/notifications.h"
#include "Engine/UI/imgui_compat.h"

namespace Tessel {
namespace {

namespace compat = eng::imgui_compat;

constexpr unsigned kOwner = 0x54455354;  // TEST

// Kept by the test after the context lets go of it, to see how it was let go.
struct Record {
    bool freed = false;
    ImGuiContext* freed_under = nullptr;  // the current context while it was freed
};

void* make_record() { return new Record; }

void free_record(void* p) {
    auto* r = static_cast<Record*>(p);
    r->freed = true;
    r->freed_under = ImGui::GetCurrentContext();
}

TEST(ContextData, MadeOnceAContextAndFreedWithItUnderItself) {
    ImGuiContext* a = ImGui::CreateContext();
    ImGuiContext* b = ImGui::CreateContext();
    EXPECT_EQ(compat::context_data(nullptr, kOwner, make_record, free_record), nullptr);
    auto* in_a = static_cast<Record*>(compat::context_data(a, kOwner, make_record, free_record));
    ASSERT_NE(in_a, nullptr);
    EXPECT_EQ(compat::context_data(a, kOwner, make_record, free_record), in_a);
    auto* in_b = static_cast<Record*>(compat::context_data(b, kOwner, make_record, free_record));
    ASSERT_NE(in_b, nullptr);
    EXPECT_NE(in_b, in_a);

    // Asked for by a shutdown hook that runs after it was freed: gone, not made again (a record
    // made then would never be freed).
    void* asked_late = in_a;
    a->IO.UserData = &asked_late;
    compat::add_context_hook(a, compat::ContextHook::shutdown, [](ImGuiContext* ctx) {
        *static_cast<void**>(ctx->IO.UserData) = compat::context_data(ctx, kOwner, make_record, free_record);
    });
    ImGui::SetCurrentContext(b);
    ImGui::DestroyContext(a);
    EXPECT_EQ(asked_late, nullptr);
    EXPECT_TRUE(in_a->freed);
    EXPECT_EQ(in_a->freed_under, a);
    EXPECT_FALSE(in_b->freed);
    EXPECT_EQ(ImGui::GetCurrentContext(), b);  // given back

    ImGui::DestroyContext(b);
    EXPECT_TRUE(in_b->freed);
    delete in_a;
    delete in_b;
}

// What one context's callers leave is not seen from another, and goes with its context.
TEST(ToolkitState, TwoContextsKeepTheirOwn) {
    ImGuiContext* a = ImGui::CreateContext();
    ImGui::SetCurrentContext(a);
    int user = 0;
    Notify(NotificationKind_Info, 1000, "%s", "from a");
    ASSERT_TRUE(AddPaletteCommand("Open", nullptr, nullptr, nullptr));
    const int icon = RegisterIcon("ring", [](IconPainter&, void*, float, float) {}, nullptr);
    SetBlurHook([](void*) {}, &user);
    GetMotionSettings().ReducedMotion = true;
    SetIconCacheEnabled(false);
    ToolkitState* state_a = CurrentToolkitState();

    ImGuiContext* b = ImGui::CreateContext();
    ImGui::SetCurrentContext(b);
    EXPECT_NE(CurrentToolkitState(), state_a);
    EXPECT_EQ(GetNotificationCount(), 0);
    EXPECT_EQ(GetPaletteCommandCount(), 0);
    EXPECT_FALSE(IconExists(icon));
    EXPECT_EQ(GetBlurHook(), nullptr);
    EXPECT_FALSE(IsMotionReduced());
    EXPECT_TRUE(IsIconCacheEnabled());
    Notify(NotificationKind_Error, 1000, "%s", "from b");
    ImGui::DestroyContext(b);

    ImGui::SetCurrentContext(a);
    EXPECT_EQ(CurrentToolkitState(), state_a);
    ASSERT_EQ(GetNotificationCount(), 1);
    EXPECT_STREQ(GetNotification(0)->Text, "from a");
    EXPECT_EQ(GetPaletteCommandCount(), 1);
    EXPECT_TRUE(IconExists(icon));
    EXPECT_EQ(GetBlurHookUserData(), &user);
    EXPECT_TRUE(IsMotionReduced());
    EXPECT_FALSE(IsIconCacheEnabled());
    ImGui::DestroyContext(a);

    // Without a context nothing is kept.
    EXPECT_EQ(CurrentToolkitState(), nullptr);
    EXPECT_EQ(Notify(NotificationKind_Info, 1000, "%s", "nowhere"), 0);
    EXPECT_EQ(GetNotificationCount(), 0);
    EXPECT_FALSE(AddPaletteCommand("Open", nullptr, nullptr, nullptr));
    EXPECT_STREQ(GetPaletteSearch(), "");
    SetBlurHook([](void*) {}, &user);
    EXPECT_EQ(GetBlurHook(), nullptr);
}

}  // namespace
}  // namespace Tessel
