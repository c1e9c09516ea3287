// A clan's invitation, oldest first: yes joins, no or the close box turns it down. A stray Escape
// leaves the window up, since closing it is a refusal.
#include "Game/Client/App/app.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Social/clan_logic.h"
#include "Game/UI/Social/clan_screens.h"
#include "Game/UI/Social/social.h"
#include "Game/UI/Social/social_ids.h"

namespace lkv {

bool clan_invitation(App& app) {
    if (app.session.clan_invites.empty()) return false;
    const ClanInvite invite = app.session.clan_invites.front();
    bool open = true;
    ui::flag_next_window();
    if (!ui::begin_window("Clan invitation", 302, 280, 722, 470, "CLAN INVITATION", &open)) return true;
    ui::shade(320, 318, 404, 402);
    draw_clan_mark(app, invite.mark, 322, 320, 402, 400);
    ui::label(418, 320, 704, 342, invite.clan, 0xff6ec4e0, 0, false, 16);
    ui::label(418, 348, 704, 366, invite.from + " asks you to join.", 0xffe2e6e6, 0, false, 12);
    ui::label(418, 370, 704, 388, clan::members_text(invite.members), 0xff7a8080, 0, false, 12);
    const bool yes = ui::sprite_button(kClanInvitationYes, "yes_1", 424, 426, 507, 455, true, nullptr, 3);
    const bool no = ui::sprite_button(kClanInvitationNo, "no_1", 517, 426, 600, 455, true, nullptr, 3);
    if (yes || no || !open) {
        app.session.answer_clan_invite(invite.clan, yes && !no && open);
        if (open) ui::close_window();
    }
    ui::end_window();
    return true;
}

}  // namespace lkv
