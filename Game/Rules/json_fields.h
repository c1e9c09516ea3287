#pragma once
// Reading the members of a JSON object into records. Strict readers refuse a member of the
// wrong kind with a reason; lenient ones take the default for it. Missing members always take
// the default.
#include <cstdint>
#include <string>
#include <string_view>

#include "Engine/Core/json.h"

namespace lkv::detail {

class JsonFields {
public:
    JsonFields(const eng::json::Value& object, bool strict, std::string* error)
        : object_(object), strict_(strict), error_(error) {}

    bool ok() const { return ok_; }

    // An unsigned number limited to max; a negative number gives the default; fractions are
    // truncated.
    uint64_t number(std::string_view key, uint64_t def, uint64_t max);
    int64_t signed_number(std::string_view key, int64_t def, int64_t min, int64_t max);
    bool flag(std::string_view key, bool def);
    std::string text(std::string_view key, std::string_view def);
    // The array member, or null when missing (or refused).
    const eng::json::Value* array(std::string_view key);
    // The object member, or null when missing (or refused).
    const eng::json::Value* object(std::string_view key);

    // Records the first failure.
    void fail(std::string reason);

private:
    const eng::json::Value* member(std::string_view key, uint8_t kind, const char* what);

    const eng::json::Value& object_;
    bool strict_;
    std::string* error_;
    bool ok_ = true;
};

}  // namespace lkv::detail
