#pragma once
// The three soldiers that keep the tour's social run company: each a signed-in session that
// plays a short script towards the tour's soldier. Bob asks for friendship, mails and whispers;
// Carol takes room invitations, comes in, gets ready and says global lines in the lobby, the
// room and the match; Dave asks to join the tour's clan. The scripts only act on what reaches
// their own sessions, so they run beside any client.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Game/Client/Session/session.h"

namespace lkv::personas {

enum class Who : uint8_t { bob, carol, dave };
const char* name_of(Who who);  // "Bob", "Carol", "Dave"
// The user name each signs in with: the code name in lower case.
std::string username_of(Who who);

struct Setup {
    std::string tour = "Autotest";  // the code name they play to
    std::string clan = "Night Owls";
    uint8_t channel = 10;  // entered when the server lists it, else its first channel
};

// Gaps between repeated lines, in seconds; global chat takes a line every three.
constexpr double kRetryGap = 5;
constexpr double kWhisperGap = 30;
constexpr int kWhispersMax = 5;
constexpr double kLobbyLineGap = 10;
constexpr double kMatchLineGap = 3.2;

class Persona {
public:
    Persona(Who who, Setup setup) : who_(who), setup_(std::move(setup)) {}

    // One step of the script on the persona's own session (pumped and flushed by the caller)
    // at `now` on the session's clock.
    void step(Session& s, double now);

    Who who() const { return who_; }
    // What the script has done, one line a step, oldest first.
    const std::vector<std::string>& done() const { return done_; }
    // Whether a line of done() begins with the text.
    bool did(std::string_view start) const;

private:
    void note(std::string line);
    void enter_channel(Session& s);
    void bob(Session& s, double now);
    void carol(Session& s, double now);
    void dave(Session& s, double now);

    Who who_;
    Setup setup_;
    std::vector<std::string> done_;
    bool entered_ = false;
    // Bob.
    double asked_at_ = -1000;
    bool asked_ = false, mailed_ = false;
    double whispered_at_ = -1000;
    int whispers_ = 0;
    // Carol.
    uint16_t ready_room_ = 0;
    bool loaded_ = false;
    double line_at_ = -1000;
    // Dave.
    double applied_at_ = -1000;
    bool applied_ = false;
};

// The stand-in's admin side, for a run on this machine: each persona's account made (or its
// password replaced) with a fresh random password through "/_stub/account", and mail for the
// tour's user name delivered or held until that account exists ("/_stub/mail"). False with the
// stand-in's answer in `error`.
struct Account {
    Who who;
    std::string username;
    std::string password;  // random, this run's only
};
bool make_accounts(std::string_view kesl, std::string_view admin_token, std::vector<Account>& out, std::string* error);
bool hold_system_mail(std::string_view kesl, std::string_view admin_token, std::string_view username,
                      std::string_view text, std::string* error);
// The clan the tour's user name leads, closed, founded now or when that account is made
// ("/_stub/clan"): Dave's application then waits for the tour's answer.
bool hold_clan(std::string_view kesl, std::string_view admin_token, std::string_view username,
               std::string_view clan, std::string* error);

}  // namespace lkv::personas
