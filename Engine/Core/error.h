#pragma once
#include <string>
#include <utility>

namespace eng {

// Fills an optional error text; callers pass null when they do not want one.
inline void assign_error(std::string* target, const char* text) {
    if (target) *target = text ? text : "";
}

// Fills an optional error text and answers false, for `return fail(error, "...")`.
inline bool fail(std::string* target, std::string text) {
    if (target) *target = std::move(text);
    return false;
}

}  // namespace eng
