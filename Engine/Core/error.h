#pragma once
#include <string>

namespace eng {

// Fills an optional error text; callers pass null when they do not want one.
inline void assign_error(std::string* target, const char* text) {
    if (target) *target = text ? text : "";
}

}  // namespace eng
