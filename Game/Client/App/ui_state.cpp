#include "Game/Client/App/ui_state.h"

namespace lkv {

// Every initial value is a member initialiser; the emblems and the channel form start from their
// own record defaults (marks 1, 0, 1 without shapes; rank limit 74).
UiState::UiState() = default;

}  // namespace lkv
