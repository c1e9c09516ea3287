/*
 * Holds one process-wide flag, off at start, atomic so threads can share it.
 */
#include "Engine/Core/unattended.h"

#include <atomic>

namespace eng {

namespace {
std::atomic<bool> g_unattended{false};
}  // namespace

void set_unattended(bool on) { g_unattended = on; }
bool unattended() { return g_unattended; }

}  // namespace eng
