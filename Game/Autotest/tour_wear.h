#pragma once
// The wear series' checks and the duffle bag it puts up, apart from the stages so that tests
// reach them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Game/Client/Web/social.h"
#include "Game/Rules/shop_config.h"

namespace lkv {

class Session;
struct WeaponDef;

// The three guns the series wears down, by model; null when the catalog lacks one.
struct WearGuns {
    const WeaponDef* g36c = nullptr;
    const WeaponDef* k2 = nullptr;
    const WeaponDef* mp5 = nullptr;
    bool all() const { return g36c && k2 && mp5; }
};
WearGuns wear_guns();

// The conditions the staff edit sets, and the SP it gives.
inline constexpr uint8_t kWornG36c = 62, kWornK2 = 14, kWornMp5 = 0;
inline constexpr uint32_t kWearSp = 100000;

// The conditions read back are the ones set.
bool wear_setup_ok(uint8_t g36c, uint8_t k2, uint8_t mp5);
// The mend offered: the K2 as worn as the edit left it, and a price for mending it.
bool wear_mend_offer_ok(uint8_t condition, uint32_t price);
// The mend took: the gun at 100 and SP spent on it.
bool wear_mend_ok(uint8_t condition, uint32_t sp);
// The sale took: the gun gone and SP grown by its price exactly.
bool wear_sold_ok(bool still_owned, uint32_t sp, uint32_t expected_sp);

// The item shop's line about the service's bags: "" with some on sale; with none, the fail mark
// on the official server and the note elsewhere.
const char* wear_bag_note(size_t on_sale, bool official);

// The joined server is the official one (tier 2) and the service's list holds its entry.
bool wear_official_server(const Session& session);

// The card line: "no card came" (failed) without a card, else its name, games and line (an
// empty line fails).
std::string wear_card_text(const std::optional<IdCard>& card, bool& ok);

// The duffle bag the series adds on the official server; none without its guns.
std::optional<ShopConfig::Capsule> wear_bag(const WearGuns& guns);

}  // namespace lkv
