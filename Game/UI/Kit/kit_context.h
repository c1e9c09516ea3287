#pragma once
// The kit's one home for its state: the canvas, fonts, art, clock, page space, timers, widget
// scrolls and hooks every kit function reads. One context is current at a time (the App's, while
// its kit is installed; a tool's or test's own otherwise); the kit's functions act on it and need
// one. Main thread only.
#include <memory>

namespace lkv::ui {

struct KitState;

class KitContext {
public:
    KitContext();
    ~KitContext();
    KitContext(const KitContext&) = delete;
    KitContext& operator=(const KitContext&) = delete;

    KitState& state() { return *state_; }

private:
    std::unique_ptr<KitState> state_;
};

// Makes `context` the current one (null: none).
void set_kit_context(KitContext* context);
KitContext* kit_context();

// A context of its own, current while this lives, for programs and tests without an App; the
// context current before comes back after.
class ScopedKitContext {
public:
    ScopedKitContext() : previous_(kit_context()) { set_kit_context(&context_); }
    ~ScopedKitContext() { set_kit_context(previous_); }
    ScopedKitContext(const ScopedKitContext&) = delete;
    ScopedKitContext& operator=(const ScopedKitContext&) = delete;

    KitContext& context() { return context_; }

private:
    KitContext context_;
    KitContext* previous_;
};

}  // namespace lkv::ui
