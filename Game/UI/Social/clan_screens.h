#pragma once
// Inside the social layer: the emblem maker, clans, ID card and clan invitation windows.

namespace lkv {

// What those windows keep while the App lives.
struct ClanScreensState {};

}  // namespace lkv
