// The three personas against the stand-in web service and a real game server, with a fourth
// session in the tour's place: what each script does reaches the tour as a player meets it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Core/clock.h"
#include "Game/Client/Session/session.h"
#include "Game/Packs/manifest.h"
#include "Tools/server_testing/stub_players_test.h"
#include "Tools/tour_personas/personas.h"

namespace {

using lkv::personas::Persona;
using lkv::personas::Who;

class PersonasTest : public lkvs::testing::StubPlayersTest {
protected:
    PersonasTest() : StubPlayersTest("tour_personas") {}

    // The personas' sessions, signed in with their fresh passwords; each joins the server once
    // signed in, and every run() steps their scripts.
    void start_personas(const lkv::personas::Setup& setup) {
        std::string error;
        std::vector<lkv::personas::Account> accounts;
        ASSERT_TRUE(lkv::personas::make_accounts(stub.url(), stub.admin_token(), accounts, &error)) << error;
        for (const lkv::personas::Account& a : accounts) {
            EXPECT_EQ(a.password.size(), 24u);
            auto s = std::make_unique<lkv::Session>();
            s->poll_mode = lkv::Session::PollChat;
            s->poll_intervals[lkv::Session::PollChat] = 0.25;
            ASSERT_TRUE(s->set_ks_address(stub.url(), dir / (a.username + ".dat")));
            s->cache_folder = dir / (a.username + "-cache");
            s->packs_callback = [this](const std::vector<std::filesystem::path>& files, const eng::json::Value& manifest,
                                       const std::string& id, std::string* why) {
                lkv::pack::Registry::Set set;
                if (files.empty() || !lkv::pack::read_manifest(manifest, set, why)) return false;
                set.text = id;
                client_packs.install(std::move(set));
                return true;
            };
            s->ks_sign_in(a.username, a.password, false, false);
            sessions.push_back(s.get());
            persona_sessions.push_back(std::move(s));
            personas.emplace_back(a.who, setup);
        }
    }

    // Pumps everything, stepping the personas, until the condition holds.
    bool play(const std::function<bool()>& done) {
        return run([&] {
            const double now = eng::clock_seconds();
            for (size_t i = 0; i < personas.size(); ++i) {
                lkv::Session& s = *persona_sessions[i];
                if (s.web.signed_in && s.state == lkv::Session::Idle)
                    s.connect("127.0.0.1:" + std::to_string(host.server->port()), now, host.id, "");
                if (s.join_step == lkv::JoinAsking) s.accept_packs();
                personas[i].step(s, now);
            }
            return done();
        });
    }

    const Persona& persona(Who who) const {
        return *std::find_if(personas.begin(), personas.end(), [&](const Persona& p) { return p.who() == who; });
    }

    static bool heard(const std::deque<lkv::TimedChatLine>& chat, const std::string& sender, uint8_t scope, double after) {
        return std::any_of(chat.begin(), chat.end(), [&](const lkv::TimedChatLine& l) {
            return l.line.sender == sender && l.line.scope == scope && l.at > after;
        });
    }

    std::vector<std::unique_ptr<lkv::Session>> persona_sessions;
    std::vector<Persona> personas;
};

TEST_F(PersonasTest, EachPlaysItsScriptToTheTour) {
    // The system mail waits for an account that does not exist yet.
    std::string error;
    ASSERT_TRUE(lkv::personas::hold_system_mail(stub.url(), stub.admin_token(), "Autotest_user", "Welcome, soldier.",
                                                &error))
        << error;
    auto tour = new_player({.name = "Autotest"}, [](lkv::Session& s) { s.poll_mode = lkv::Session::PollChat; });
    tour->poll_intervals[lkv::Session::PollChat] = 0.25;
    tour->create_clan("Night Owls", "", lkv::Emblem{});
    ASSERT_TRUE(run([&] { return tour->clan && tour->clan->member; }));
    ASSERT_NO_FATAL_FAILURE(join(*tour));
    ASSERT_TRUE(run([&] { return tour->channel_list && !tour->channel_list->channels.empty(); }));
    lkv::personas::Setup setup;
    setup.tour = "Autotest";
    setup.channel = tour->channel_list->channels.back().id;
    tour->join_channel(setup.channel);
    ASSERT_TRUE(run([&] { return tour->channel == setup.channel; }));

    ASSERT_NO_FATAL_FAILURE(start_personas(setup));
    ASSERT_TRUE(play([&] {
        return std::all_of(personas.begin(), personas.end(), [](const Persona& p) { return p.did("entered channel"); });
    }));

    // Bob: a friend request, a mail and a whisper; the held system mail came too.
    ASSERT_TRUE(play([&] { return tour->pending_friend_requests() == 1; }));
    ASSERT_TRUE(play([&] { return heard(tour->lobby_chat, "Bob", lkv::proto::ChatWhisper, 0); }));
    bool bob_mail = false, system_mail = false;
    ASSERT_TRUE(play([&] {
        if (!tour->inbox) return false;
        for (const lkv::MailItem& m : tour->inbox->items) {
            bob_mail = bob_mail || (m.from == "Bob" && !m.system);
            system_mail = system_mail || (m.system && m.text == "Welcome, soldier.");
        }
        if (bob_mail && system_mail) return true;
        tour->inbox.reset();
        tour->request_mail();
        return false;
    }));
    EXPECT_TRUE(persona(Who::bob).did("asked Autotest for friendship"));
    EXPECT_TRUE(persona(Who::bob).did("mailed Autotest"));
    EXPECT_TRUE(persona(Who::bob).did("whispered to Autotest"));

    // Carol: invited into the tour's room, she comes, gets ready and speaks there and in the match.
    ASSERT_TRUE(play([&] { return heard(tour->lobby_chat, "Carol", lkv::proto::ChatGlobal, 0); }));
    lkv::RoomSettings room;
    room.title = "Autotest social";
    tour->create_room(room);
    ASSERT_TRUE(play([&] { return tour->room_state.has_value(); }));
    tour->room_invite("Carol");
    ASSERT_TRUE(play([&] {
        const auto& seats = tour->room_state->seats;
        return std::any_of(seats.begin(), seats.end(), [](const auto& s) { return s.code_name == "Carol" && s.ready == 1; });
    }));
    ASSERT_TRUE(play([&] { return heard(tour->room_chat, "Carol", lkv::proto::ChatGlobal, 0); }));
    tour->start_match();
    ASSERT_TRUE(play([&] { return tour->match_load.has_value(); }));
    tour->load_done();
    const double match_began = eng::clock_seconds();
    ASSERT_TRUE(play([&] {
        return heard(tour->room_chat, "Carol", lkv::proto::ChatGlobal, match_began) ||
               heard(tour->lobby_chat, "Carol", lkv::proto::ChatGlobal, match_began);
    }));
    EXPECT_TRUE(persona(Who::carol).did("took Autotest's invitation"));
    EXPECT_TRUE(persona(Who::carol).did("came into the match"));
    EXPECT_TRUE(persona(Who::carol).did("said a global line in the match"));

    // Dave: an application to the tour's clan.
    ASSERT_TRUE(play([&] {
        if (!tour->clan) return false;  // one question at a time
        for (const auto& a : tour->clan->applicants)
            if (a.name == "Dave") return true;
        tour->clan.reset();
        tour->request_clan();
        return false;
    }));
    // The service may list the application before Dave's own answer reaches him.
    EXPECT_TRUE(play([&] { return persona(Who::dave).did("asked to join Night Owls"); }));
    // Nobody asked for more than it meant to: one request, one mail.
    EXPECT_EQ(tour->pending_friend_requests(), 1);
}

TEST_F(PersonasTest, TheClanHeldForTheTourIsItsToLead) {
    // Held before the tour's account exists; founded, closed, once that account looks.
    std::string error;
    ASSERT_TRUE(lkv::personas::hold_clan(stub.url(), stub.admin_token(), "Autotest_user", "Night Owls", &error)) << error;
    auto tour = new_player({.name = "Autotest"});
    tour->request_clan();
    ASSERT_TRUE(run([&] { return tour->clan.has_value(); }));
    ASSERT_TRUE(tour->clan->member);
    EXPECT_EQ(tour->clan->name, "Night Owls");
    EXPECT_EQ(tour->clan->my_rank, 4);
    EXPECT_FALSE(tour->clan->open);  // applications wait for the tour's answer
    // Held again for an account already in a clan: nothing changes, and that is no error.
    ASSERT_TRUE(lkv::personas::hold_clan(stub.url(), stub.admin_token(), "Autotest_user", "Hawks", &error)) << error;
    tour->clan.reset();
    tour->request_clan();
    ASSERT_TRUE(run([&] { return tour->clan.has_value(); }));
    EXPECT_EQ(tour->clan->name, "Night Owls");
}

}  // namespace
