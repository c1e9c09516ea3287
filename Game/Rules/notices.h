#pragma once
// The kind of a notice: what a game server's Notice carries and how the client shows it.
#include <cstdint>

namespace lkv::ui {

// Numbers as they travel in a Notice and in the web service's notice rows.
enum class Toast : uint8_t { info = 0, success = 1, warning = 2, error = 3 };

}  // namespace lkv::ui
