// libFuzzer target: any bytes either fail cleanly or parse into a value whose compact
// text parses again to the same text.
#include "Engine/Core/json.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// A real negative zero writes as "-0", which reads back as the exact integer 0; that is
// the only place where the second text may differ from the first.
bool same_shape(const eng::json::Value& a, const eng::json::Value& b, bool& negative_zero) {
    using eng::json::Value;
    if (a.kind == Value::Number && !a.exact && a.real == 0 && std::signbit(a.real)) {
        negative_zero = true;
        return b.kind == Value::Number && b.exact && b.integer == 0;
    }
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case Value::Bool:
        return a.boolean == b.boolean;
    case Value::Number:
        return a.dump() == b.dump();
    case Value::String:
        return a.text == b.text;
    case Value::Array:
        if (a.elements.size() != b.elements.size()) return false;
        for (size_t i = 0; i < a.elements.size(); ++i)
            if (!same_shape(a.elements[i], b.elements[i], negative_zero)) return false;
        return true;
    case Value::Object:
        if (a.members.size() != b.members.size()) return false;
        for (size_t i = 0; i < a.members.size(); ++i) {
            if (a.members[i].key != b.members[i].key) return false;
            if (!same_shape(a.members[i].value, b.members[i].value, negative_zero)) return false;
        }
        return true;
    default:
        return true;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    eng::json::Value v;
    std::string error;
    if (!eng::json::parse(text, v, &error, 64)) {
        if (error.empty()) std::abort();  // a failure always says why
        return 0;
    }
    std::string first = v.dump();

    eng::json::Value again;
    if (!eng::json::parse(first, again, &error, 64)) std::abort();
    bool negative_zero = false;
    if (!same_shape(v, again, negative_zero)) std::abort();
    std::string second = again.dump();
    if (second != first && !negative_zero) std::abort();

    // From the second generation on the text is a fixed point.
    eng::json::Value third;
    if (!eng::json::parse(second, third, &error, 64)) std::abort();
    if (third.dump() != second) std::abort();
    return 0;
}
