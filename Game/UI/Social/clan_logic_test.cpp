// The clan and ID card windows' decisions: the join button, clan names, what each rank may do,
// two-click confirmations, which card shows, and the record's sums.
#include "Game/UI/Social/clan_logic.h"

#include <gtest/gtest.h>

#include "Game/Rules/names.h"

namespace lkv {
namespace {

// Builds the three fields join_button reads; the rest of the listing keeps its defaults.
proto::ClanListing listing(const char* name, bool open, uint16_t members) {
    proto::ClanListing c;
    c.name = name;
    c.open = open;
    c.members = members;
    return c;
}

// The rows pin the member limit from both sides, 59 and 60, and the precedence: having asked
// decides the label, while being full decides the hint.
TEST(ClanJoinButton, Table) {
    struct Case {
        std::optional<proto::ClanListing> picked;
        const char* applied;
        const char* label;
        bool enabled;
        const char* hint;
    };
    const Case cases[] = {
        {std::nullopt, "", "Join", false, "Pick a clan first"},
        {listing("Wolves", true, 12), "", "Join", true, nullptr},
        {listing("Wolves", true, 60), "", "Join", false, "That clan is full"},
        {listing("Owls", false, 59), "", "Apply", true, nullptr},
        {listing("Owls", false, 60), "Wolves", "Apply", false, "That clan is full"},
        {listing("Owls", false, 3), "Owls", "Asked", false, "You asked already: its officers will answer"},
        {listing("Owls", false, 60), "Owls", "Asked", false, "That clan is full"},
    };
    for (const Case& c : cases) {
        // An empty optional becomes the null pointer that join_button takes for nothing picked.
        const clan::JoinButton b = clan::join_button(c.picked ? &*c.picked : nullptr, c.applied);
        EXPECT_STREQ(b.label, c.label);
        EXPECT_EQ(b.enabled, c.enabled) << c.label;
        // Null and "" are folded together, so a row's nullptr means no hint in either form.
        EXPECT_STREQ(b.hint ? b.hint : "", c.hint ? c.hint : "") << c.label;
    }
}

// The outer spaces are dropped before the check, but a double space inside the name is kept and
// refused. Blank input fails with an empty reason, unlike a name that breaks a rule.
TEST(ClanName, TrimmedThenChecked) {
    EXPECT_EQ(clan::check_clan_name("  Iron Owls  ").name, "Iron Owls");
    EXPECT_TRUE(clan::check_clan_name("  Iron Owls  ").ok);
    EXPECT_TRUE(clan::check_clan_name("").reason.empty());
    EXPECT_FALSE(clan::check_clan_name("   ").ok);
    EXPECT_EQ(clan::check_clan_name("Iron  Owls").reason, "Spaces go between words in a clan name.");
    EXPECT_EQ(clan::check_clan_name("X").reason, "A clan name is 2 to 12 characters.");
    EXPECT_EQ(clan::check_clan_name("Owls!").reason, "Use letters, digits, spaces, _ and - in a clan name.");
}

TEST(ClanRanks, ActionMatrix) {
    struct Case {
        uint8_t me, target;
        bool promote, demote, remove, hand_over_shown;
    };
    // The rows follow two limits: a promotion must end below one's own rank, and demoting or
    // removing needs a target below it. The last row clamps 9 and 7 to 4 and 4, so as equals the
    // rank actions are refused while the hand-over stays.
    const Case cases[] = {
        {ClanLieutenant, ClanRecruit, true, false, true, false},   // Recruit to Member
        {ClanLieutenant, ClanMember, false, true, true, false},    // not to Lieutenant
        {ClanLieutenant, ClanLieutenant, false, false, false, false},
        {ClanOwner, ClanCoOwner, false, true, true, true},         // a Co-Owner demoted to Lieutenant
        {ClanOwner, ClanLieutenant, true, true, true, true},
        {ClanOwner, ClanRecruit, true, false, true, true},         // nobody demotes a Recruit
        {ClanCoOwner, ClanLieutenant, false, true, true, false},   // a Co-Owner never hands over
        {ClanMember, ClanRecruit, false, false, false, false},
        {9, 7, false, false, false, true},                         // above 4 counts as 4
    };
    for (const Case& c : cases) {
        proto::ClanMember m;
        m.name = "Bob";
        m.rank = c.target;
        const clan::MemberActions a = clan::member_actions(c.me, &m, false);
        EXPECT_EQ(a.promote, c.promote) << int(c.me) << "/" << int(c.target);
        EXPECT_EQ(a.demote, c.demote) << int(c.me) << "/" << int(c.target);
        EXPECT_EQ(a.remove, c.remove) << int(c.me) << "/" << int(c.target);
        EXPECT_EQ(a.hand_over_shown, c.hand_over_shown) << int(c.me) << "/" << int(c.target);
        // Compared with the shown column on purpose: somebody other than the player is picked in
        // each row, so a visible hand-over button is also enabled.
        EXPECT_EQ(a.hand_over, c.hand_over_shown) << int(c.me) << "/" << int(c.target);
    }
    proto::ClanMember recruit;
    recruit.name = "Bob";
    const clan::MemberActions a = clan::member_actions(ClanLieutenant, &recruit, false);
    // The hint names the rank reached, not the present one. The default rank of a ClanMember is
    // relied on here to be Recruit.
    EXPECT_EQ(a.promote_hint, "Make Bob a Member");
    const clan::MemberActions no = clan::member_actions(ClanLieutenant, nullptr, false);
    EXPECT_EQ(no.promote_hint, "You promote up to the rank below your own");
    recruit.rank = ClanMember;
    // One rank higher, the same target would reach the Lieutenant's own rank, so the general rule
    // replaces the hint with Bob's name.
    EXPECT_EQ(clan::member_actions(ClanLieutenant, &recruit, false).promote_hint, "You promote up to the rank below your own");
    // The player picked: all disabled, even for the Owner.
    const clan::MemberActions self = clan::member_actions(ClanOwner, &recruit, true);
    EXPECT_FALSE(self.promote || self.demote || self.remove || self.hand_over);
    // Visibility depends on the player's rank alone; picking oneself only disables the button.
    EXPECT_TRUE(self.hand_over_shown);
}

// The clock is passed in as plain numbers, so the test needs no waiting. The steps share one
// UiState and build on each other, so their order matters.
TEST(ClanConfirm, KeyedTwoClicksWithinThreeSeconds) {
    UiState ui;
    EXPECT_FALSE(clan::confirm_armed(ui, 0.0, 3, "Bob"));  // starts at -10
    // Arms at 10.0, which leaves the confirmation open up to and including 13.0.
    EXPECT_FALSE(clan::confirm_click(ui, 10.0, 3, "Bob"));
    EXPECT_TRUE(clan::confirm_armed(ui, 12.9, 3, "Bob"));
    EXPECT_FALSE(clan::confirm_armed(ui, 12.9, 3, "Ann"));  // another member's button is not armed
    EXPECT_FALSE(clan::confirm_armed(ui, 12.9, 1, "Bob"));  // nor another action on him
    EXPECT_TRUE(clan::confirm_click(ui, 12.9, 3, "Bob"));
    // Confirming uses the arming up, so a quick third click can't act a second time.
    EXPECT_EQ(ui.clan_confirm_time, -10);
    // Late: the click arms again instead of acting.
    EXPECT_FALSE(clan::confirm_click(ui, 20.0, 3, "Bob"));
    // 3.5 seconds after the click at 20.0, so this one counts as a first click and moves the start
    // to 23.5.
    EXPECT_FALSE(clan::confirm_click(ui, 23.5, 3, "Bob"));
    EXPECT_TRUE(clan::confirm_armed(ui, 23.5, 3, "Bob"));
    // Another member's click while one is armed arms that one.
    EXPECT_FALSE(clan::confirm_click(ui, 24.0, 3, "Ann"));
    // Bob was armed at 23.5 and would still be in time, but Ann's click took over the only slot.
    EXPECT_FALSE(clan::confirm_armed(ui, 24.5, 3, "Bob"));
    EXPECT_TRUE(clan::confirm_click(ui, 24.5, 3, "Ann"));
}

// Walks one optional through no card, the right name, a wrong name and the right name not found.
// The name is judged before found, so a missing soldier is reported only when the reply is for the
// name asked.
TEST(IdCardView, OnlyTheAskedNamesCardCounts) {
    std::optional<IdCard> card;
    EXPECT_EQ(clan::card_view(card, "Ann"), clan::CardView::waiting);
    // The optional now holds a card, so from here on the result rests on its name and found flag.
    card.emplace();
    card->code_name = "ann";
    card->found = true;
    EXPECT_EQ(clan::card_view(card, "Ann"), clan::CardView::card);  // case-blind
    card->code_name = "Bob";  // a late reply to an earlier request, found or not
    EXPECT_EQ(clan::card_view(card, "Ann"), clan::CardView::waiting);
    card->found = false;
    EXPECT_EQ(clan::card_view(card, "Ann"), clan::CardView::waiting);
    card->code_name = "ANN";
    EXPECT_EQ(clan::card_view(card, "Ann"), clan::CardView::unknown);
}

TEST(IdCardRecord, TextsAndSums) {
    EXPECT_EQ(clan::winning_percent(0, 0), "-");
    EXPECT_EQ(clan::winning_percent(3, 1), "75.0 %");
    // In 32 bits the sum would wrap to 0 and the text would be "-". The true share is just under
    // 100 and rounds up to it.
    EXPECT_EQ(clan::winning_percent(4294967295u, 1), "100.0 %");  // the sum in 64 bits: no wrap
    // A wrapped sum would be 4294967294 and give 100.0 % instead of a half.
    EXPECT_EQ(clan::winning_percent(4294967295u, 4294967295u), "50.0 %");
    // No deaths are counted as one, so the ratio is the kills themselves.
    EXPECT_EQ(clan::kill_death(7, 0), "7.000");
    EXPECT_EQ(clan::kill_death(1, 3), "0.333");
    // A whole of 0 gives the dash even with a part above 0.
    EXPECT_EQ(clan::percent_of(5, 0), "-");
    EXPECT_EQ(clan::percent_of(1, 8), "12.5 %");
    EXPECT_EQ(clan::days_text(1), "1 day");
    // Zero takes the plural; only exactly 1 drops the s.
    EXPECT_EQ(clan::days_text(0), "0 days");
    EXPECT_EQ(clan::days_text(2), "2 days");
    EXPECT_EQ(clan::members_text(1), "1 member");
    EXPECT_EQ(clan::members_text(0), "0 members");
    EXPECT_EQ(clan::members_text(60), "60 members");
}

TEST(IdCardLayout, WornListFitAndThrowingPanels) {
    EXPECT_EQ(clan::worn_fit(428, 10), 4);  // 428, 446, 464, 482 end by 500; 500 + 18 is past 516
    // Room is the limit here, not the count: eleven lines end at 314 + 198 = 512, and a twelfth
    // would end at 530.
    EXPECT_EQ(clan::worn_fit(314, 20), 11);
    // 498 + 18 is exactly 516 and fits; one unit lower on the next line, nothing does.
    EXPECT_EQ(clan::worn_fit(498, 3), 1);
    EXPECT_EQ(clan::worn_fit(499, 3), 0);
    float l = 0, r = 0;
    clan::throw_slot(516, 0, 1, &l, &r);
    // The panel's left edge 516, plus 8 for the inset and 4 for the slot's margin.
    EXPECT_FLOAT_EQ(l, 528);
    EXPECT_FLOAT_EQ(r, 754);  // one picture spans the panel
    for (int k = 0; k < 3; ++k) {
        clan::throw_slot(516, k, 3, &l, &r);
        // A third of 234 is 78, less a margin of 4 on both sides. The third picture thus runs from
        // 684 to 754, ending where the single one did.
        EXPECT_FLOAT_EQ(r - l, 78 - 8);
        EXPECT_FLOAT_EQ(l, 516 + 8 + 78 * float(k) + 4);
    }
}

}  // namespace
}  // namespace lkv
