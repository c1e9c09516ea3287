// The two privacy steppers: who sees where the player is, and whose messages reach the player.
// The web account keeps both; a refused change is put back by the session.
#include <algorithm>

#include "Game/Client/App/app.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Social/friend_logic.h"
#include "Game/UI/Social/social.h"
#include "Game/UI/Social/social_ids.h"

namespace lkv {

// Draws both steppers, sends a change if there is one, and returns where the caller may go on
// drawing.
float privacy_settings(App& app, float left, float top, float right, bool stacked) {
    Session& s = app.session;
    const bool on = s.web.signed_in;
    const uint32_t colour = on ? social_colour::bright : social_colour::dim;
    // The clamp keeps both values within 0 to 2: a stored 7 counts as 2. Changes are compared with
    // the clamped value, so merely drawing an odd setting sends nothing.
    const uint8_t presence = std::min<uint8_t>(s.web.presence, 2);
    const uint8_t messages = std::min<uint8_t>(s.web.messages_from, 2);
    int step_presence = 0, step_messages = 0;
    if (stacked) {
        ui::label(left, top, left + 104, top + 18, "Others see", colour, 0, true, 12);
        step_presence = ui::stepper(kPrivacyPresence, left + 104, top, right, top + 18, presence_name(presence), on);
        ui::label(left, top + 26, left + 104, top + 44, "Messages from", colour, 0, true, 12);
        step_messages = ui::stepper(kPrivacyMessages, left + 104, top + 26, right, top + 44, messages_from_name(messages), on);
    } else {
        // The second stepper starts 47% of the way across: from 300 to 700 that is 488, and the
        // first one ends at 476.
        const float mid = left + (right - left) * 0.47f;
        ui::label(left, top, left + 80, top + 18, "Others see", colour, 0, true, 12);
        step_presence = ui::stepper(kPrivacyPresence, left + 80, top, mid - 12, top + 18, presence_name(presence), on);
        ui::label(mid, top, mid + 100, top + 18, "Messages from", colour, 0, true, 12);
        step_messages = ui::stepper(kPrivacyMessages, mid + 100, top, right, top + 18, messages_from_name(messages), on);
    }
    const uint8_t new_presence = step_presence ? privacy_step(presence, step_presence) : presence;
    const uint8_t new_messages = step_messages ? privacy_step(messages, step_messages) : messages;
    // Both settings go out in one call, so changing one repeats the other as it stands. Signed
    // out, nothing is sent.
    if (on && (new_presence != presence || new_messages != messages)) s.set_social_settings(new_presence, new_messages);
    // The last row ends at top + 44 or top + 18, so either way 8 units stay free below.
    return top + (stacked ? 52.0f : 26.0f);
}

}  // namespace lkv
