#pragma once
// How the web readers take members: numbers unsigned and capped to their field, flags as JSON
// true or a non-zero number. Local to the readers.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "Engine/Core/json.h"

namespace lkv::detail {

// The member read unsigned (negative, non-numeric or missing: def) and held to T's width.
template <class T>
T capped(const eng::json::Value& v, T def = 0) {
    return static_cast<T>(std::min<uint64_t>(v.as_uint(def), std::numeric_limits<T>::max()));
}

inline bool flag(const eng::json::Value& v) { return v.as_bool(false); }

}  // namespace lkv::detail
