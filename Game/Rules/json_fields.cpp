#include "Game/Rules/json_fields.h"

#include <algorithm>

namespace lkv::detail {

void JsonFields::fail(std::string reason) {
    if (!ok_) return;
    ok_ = false;
    if (error_) *error_ = std::move(reason);
}

const eng::json::Value* JsonFields::member(std::string_view key, uint8_t kind, const char* what) {
    if (!object_.is_object() || !object_.has(key)) return nullptr;
    const eng::json::Value& v = object_.get(key);
    if (v.kind == kind) return &v;
    if (strict_) fail("\"" + std::string(key) + "\" is not " + what + ".");
    return nullptr;
}

uint64_t JsonFields::number(std::string_view key, uint64_t def, uint64_t max) {
    const eng::json::Value* v = member(key, eng::json::Value::Number, "a number");
    if (!v) return def;
    // As the JSON value reads unsigned numbers: a negative one gives the default.
    return std::min(v->as_uint(def), max);
}

int64_t JsonFields::signed_number(std::string_view key, int64_t def, int64_t min, int64_t max) {
    const eng::json::Value* v = member(key, eng::json::Value::Number, "a number");
    if (!v) return def;
    return std::clamp(v->as_int(def), min, max);
}

bool JsonFields::flag(std::string_view key, bool def) {
    const eng::json::Value* v = member(key, eng::json::Value::Bool, "true or false");
    return v ? v->boolean : def;
}

std::string JsonFields::text(std::string_view key, std::string_view def) {
    const eng::json::Value* v = member(key, eng::json::Value::String, "a text");
    return v ? v->text : std::string(def);
}

const eng::json::Value* JsonFields::array(std::string_view key) {
    return member(key, eng::json::Value::Array, "a list");
}

const eng::json::Value* JsonFields::object(std::string_view key) {
    return member(key, eng::json::Value::Object, "an object");
}

}  // namespace lkv::detail
