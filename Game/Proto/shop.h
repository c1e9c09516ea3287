#pragma once
// Shop messages: a server's own shop, purchases, gifts and capsule turns of its wares, loadout
// and worn parts that concern its own items, the small requests it answers, and their results.
#include <cstdint>
#include <string>

#include "Game/Proto/records.h"
#include "Game/Rules/shop_config.h"

namespace lkv::proto {

// The op byte of Request. The game server answers 0, 3, 4, 5 and 7; 1, 2, 6 and 8..12 are the
// web service's own; 13 and above are nothing.
enum RequestOp : uint8_t {
    RequestShop = 0,
    RequestSetSpray = 1,
    RequestBuyCoins = 2,
    RequestTurnCapsule = 3,
    RequestListRecordings = 4,
    RequestRecording = 5,
    RequestRepair = 6,
    RequestSell = 7,
    RequestOpenGift = 8,
    RequestHorrorShop = 9,
    RequestBuyCrate = 10,
    RequestBuyBag = 11,
    RequestLast = 12,
};

// Every sale carries the approval text the web service gave the buyer for it.
constexpr size_t kApproval = 40;

struct SetLoadout {
    static constexpr Msg kCode = Msg::SetLoadout;
    uint8_t force = 0;
    lkv::Loadout loadout;
    bool operator==(const SetLoadout&) const = default;
};

struct Buy {
    static constexpr Msg kCode = Msg::Buy;
    uint8_t kind = 0;  // lkv::ShopKind
    uint16_t ware = 0;
    uint8_t option = 0;  // index of the chosen offer
    std::string approval;
    uint32_t price = 0;  // the offer's price as the client saw it
    bool operator==(const Buy&) const = default;
};

// Wear or take off one of the server's own parts.
struct Equip {
    static constexpr Msg kCode = Msg::Equip;
    static constexpr uint8_t kPart = 2;
    static constexpr uint16_t kFirstServerPart = 0xC000;
    uint8_t kind = kPart;
    uint16_t item = 0;
    bool operator==(const Equip&) const = default;
    // Only a part of the server's own (0xC000 and above) is worn or taken off here.
    bool acceptable() const { return kind == kPart && item >= kFirstServerPart; }
};

struct Request {
    static constexpr Msg kCode = Msg::Request;
    static constexpr size_t kText = 40;
    static constexpr uint16_t kFirstServerCapsule = 1000;
    uint8_t op = RequestShop;
    uint16_t a = 0;
    uint16_t b = 0;
    uint32_t c = 0;
    std::string text;
    bool operator==(const Request&) const = default;
};

struct StaffShopSave {
    static constexpr Msg kCode = Msg::StaffShopSave;
    lkv::ShopConfig shop;
    bool operator==(const StaffShopSave&) const = default;
};

struct SendGift {
    static constexpr Msg kCode = Msg::SendGift;
    static constexpr size_t kTo = 16;
    uint8_t kind = 0;
    uint16_t ware = 0;
    uint8_t option = 0;
    std::string to;  // the recipient's code name
    std::string approval;
    uint32_t price = 0;
    bool operator==(const SendGift&) const = default;
};

struct ShopResult {
    static constexpr Msg kCode = Msg::ShopResult;
    static constexpr size_t kText = 160;
    uint8_t ok = 0;
    std::string text;
    bool operator==(const ShopResult&) const = default;
};

struct ShopState {
    static constexpr Msg kCode = Msg::ShopState;
    static constexpr size_t kEntries = 1024, kOffers = 4, kCapsules = 32, kPrizes = 16,
                            kMarquee = 240, kCapsuleName = 40, kCapsulePicture = 64;
    static constexpr size_t kPrizeBytes = 15;
    lkv::ShopConfig shop;
    bool operator==(const ShopState&) const = default;

    // The shop record of both ShopState and StaffShopSave.
    static void encode(const lkv::ShopConfig& shop, Writer& w);
    static void decode(lkv::ShopConfig& shop, Reader& r);
};

struct ServiceResult {
    static constexpr Msg kCode = Msg::ServiceResult;
    static constexpr size_t kText = 160;
    uint8_t op = 0;
    bool ok = false;
    uint16_t weapon = 0;  // the weapon concerned, else 0
    std::string text;
    bool operator==(const ServiceResult&) const = default;
};

struct CapsuleResult {
    static constexpr Msg kCode = Msg::CapsuleResult;
    static constexpr size_t kText = 160;
    uint16_t capsule = 0;
    bool ok = false;
    lkv::ShopConfig::Prize prize;
    std::string text;
    bool operator==(const CapsuleResult&) const = default;
};

void write(Writer& w, const lkv::ShopConfig::Prize& p);
void read(Reader& r, lkv::ShopConfig::Prize& p);

void write(Writer& w, const SetLoadout& m);
void read(Reader& r, SetLoadout& m);
void write(Writer& w, const Buy& m);
void read(Reader& r, Buy& m);
void write(Writer& w, const Equip& m);
void read(Reader& r, Equip& m);
void write(Writer& w, const Request& m);
void read(Reader& r, Request& m);
void write(Writer& w, const StaffShopSave& m);
void read(Reader& r, StaffShopSave& m);
void write(Writer& w, const SendGift& m);
void read(Reader& r, SendGift& m);
void write(Writer& w, const ShopResult& m);
void read(Reader& r, ShopResult& m);
void write(Writer& w, const ShopState& m);
void read(Reader& r, ShopState& m);
void write(Writer& w, const ServiceResult& m);
void read(Reader& r, ServiceResult& m);
void write(Writer& w, const CapsuleResult& m);
void read(Reader& r, CapsuleResult& m);

}  // namespace lkv::proto
