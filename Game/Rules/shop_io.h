#pragma once
// The persistent forms of a shop: "shop.cfg" text and the JSON object.
#include <string>
#include <string_view>

#include "Engine/Core/json.h"
#include "Game/Rules/shop_config.h"

namespace lkv {

// Starts from the built-in catalog, reads the text over it and normalises. A list that the
// text carries (or announces with its count key) replaces the built-in one. False with the
// error text when the text does not parse; the configuration is then untouched.
bool read_shop_cfg(std::string_view text, ShopConfig& config, std::string* error);
std::string write_shop_cfg(const ShopConfig& config);

eng::json::Value shop_to_json(const ShopConfig& config);
// False (the configuration untouched) for a value that is not an object or a member of the
// wrong kind, with the reason; otherwise fills and normalises. Missing members take the
// defaults of an empty configuration.
bool shop_from_json(const eng::json::Value& value, ShopConfig& config, std::string* error = nullptr);

}  // namespace lkv
