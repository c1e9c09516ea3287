#pragma once
// Inside the social layer: the colours the clans window, the clan page and the clan list share.
#include <cstdint>

namespace lkv::clan_look {

inline constexpr uint32_t kDim = 0xff7a8080;
inline constexpr uint32_t kGold = 0xff6ec4e0;
inline constexpr uint32_t kLabel = 0xffc8cece;
inline constexpr uint32_t kText = 0xffe2e6e6;
inline constexpr uint32_t kGreen = 0xff48d060;
inline constexpr uint32_t kOrange = 0xff2692ec;
inline constexpr uint32_t kRule = 0xff4e5050;
// By clan rank: Recruit, Member, Lieutenant, Co-Owner, Owner.
inline constexpr uint32_t kRankColours[5] = {0xffc8cece, 0xffe2e6e6, 0xffa8e278, 0xff50e4ca, 0xff6ec4e0};

}  // namespace lkv::clan_look
