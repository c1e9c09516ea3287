#pragma once
// Inside the social layer: the friends window, soldier menu, room invitations and friend panel.

namespace lkv {

// What those windows keep while the App lives.
struct FriendScreensState {};

}  // namespace lkv
