#include "Game/UI/Kit/kit_context.h"

#include <cassert>

#include "Game/UI/Kit/kit_state.h"

namespace lkv::ui {
namespace {

// The one pointer to the current context, as the UI library keeps its own.
KitContext* g_current = nullptr;

}  // namespace

KitContext::KitContext() : state_(std::make_unique<KitState>()) {}
KitContext::~KitContext() {
    if (g_current == this) g_current = nullptr;
}

void set_kit_context(KitContext* context) { g_current = context; }
KitContext* kit_context() { return g_current; }

KitState& kit() {
    assert(g_current && "no kit context is current");
    return g_current->state();
}

KitState* kit_if_any() { return g_current ? &g_current->state() : nullptr; }

}  // namespace lkv::ui
