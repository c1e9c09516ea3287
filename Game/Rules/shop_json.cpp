/*
 * Converts a shop to and from JSON through shared field helpers, handing the reader a default
 * ShopConfig beside the one to fill.
 */
#include "Game/Rules/json_fields.h"
#include "Game/Rules/shop_fields.h"
#include "Game/Rules/shop_io.h"

namespace lkv {

eng::json::Value shop_to_json(const ShopConfig& config) { return detail::write_json(config); }

bool shop_from_json(const eng::json::Value& value, ShopConfig& config, std::string* error) {
    return detail::read_config_json(value, ShopConfig{}, config, "The shop is not a JSON object.", error);
}

}  // namespace lkv
