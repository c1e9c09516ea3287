/*
 * Implements the parts of the JSON writer and reader that need no templates. Each reading method
 * fetches its value through member, which checks presence and kind, and leaves the record's value
 * alone when it gets null.
 */
#include "Game/Rules/json_fields.h"

#include <algorithm>

namespace lkv::detail {

void JsonWriter::either_sign(std::string_view key, uint16_t value, bool as_signed) {
    // 65535 is written as -1 when as_signed is set.
    object_[key] = as_signed ? int{static_cast<int16_t>(value)} : int{value};
}

void JsonReader::fail(std::string reason) {
    // Keeps the first reason; later failures change nothing.
    if (!outcome_->ok) return;
    outcome_->ok = false;
    if (outcome_->error) *outcome_->error = std::move(reason);
}

const eng::json::Value* JsonReader::member(std::string_view key, uint8_t kind, const char* what) {
    if (!object_.is_object() || !object_.has(key)) return nullptr;
    const eng::json::Value& v = object_.get(key);
    if (v.kind == kind) return &v;
    if (outcome_->strict) fail("\"" + std::string(key) + "\" is not " + what + ".");
    return nullptr;
}

uint64_t JsonReader::number(std::string_view key, uint64_t def, uint64_t max) {
    const eng::json::Value* v = member(key, eng::json::Value::Number, "a number");
    return v ? std::min(v->as_uint(def), max) : def;
}

void JsonReader::field(std::string_view key, bool& value) {
    if (const eng::json::Value* v = member(key, eng::json::Value::Bool, "true or false")) value = v->boolean;
}

void JsonReader::field(std::string_view key, std::string& value) {
    if (const eng::json::Value* v = member(key, eng::json::Value::String, "a text")) value = v->text;
}

void JsonReader::either_sign(std::string_view key, uint16_t& value, bool /*as_signed*/) {
    if (const eng::json::Value* v = member(key, eng::json::Value::Number, "a number")) {
        // Both readings share the same bits, so as_signed is not needed: -1 and 65535 both store
        // 65535, and 70000 is first cut to 65535.
        value = static_cast<uint16_t>(std::clamp<int64_t>(v->as_int(value), -32768, 65535));
    }
}

}  // namespace lkv::detail
