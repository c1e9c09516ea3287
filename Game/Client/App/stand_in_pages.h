#pragma once
// Placeholders for the screens of later work (a title and a way back) and the STAND-IN for the
// tour's opening.
#include <cstdint>
#include <map>
#include <string>

namespace lkv {

class App;

// The tour stand-in's state.
struct StandInPages {
    // The tour stand-in's progress; it waits for what its last input should bring about.
    int32_t tour_stage = 0;
    int32_t tour_tries = 0;
    double tour_since = -1;
    double tour_input_at = -1;  // when the last input was asked for; -1 when none is awaited
    // The match tour's sweeps across the bots: how many began, the step of the current one, and
    // the shot count when that step's click was asked for.
    int32_t tour_sweeps = 0;
    int32_t tour_step = 0;
    uint32_t tour_shots = 0;
    uint32_t shots = 0;         // screens whose picture the tour kept, a bit per screen
    uint8_t play_shots = 0;     // the match tour's own pictures kept: 1 the first frame, 2 shooting, 4 dead
    std::string tour_form;      // the room form as it was when the last stepper click was asked for
    std::string tour_server;    // --remove-server: the address of the server being removed
    int32_t tour_typed = 0;     // the sign-in form's Hangul syllables in its name field
    bool social_done = false;   // --social: the lobby's social windows are through
    int32_t tour_ware = -1;     // --shop: the weapon the tour rents
    uint32_t tour_match = 0;    // --watch: the match played, whose recording the tour watches
    // Where the pages drew the controls the tour uses (window pixels, centre) and in which frame,
    // by name: "Account", "Password", "Sign in", "Code name", "Choose", "Join", "row:" with a
    // server's name, "channel:" with a channel's number, "Enter the channel", "Make a room",
    // "Make the room", the room's "Main" button, the NEW ROOM steppers' arrows ("Game type >",
    // "Map >", "Time <", "AI Bots >" and so on) and the server list menu's "Remove this server";
    // the menu bar's "bar:" tabs and "Rewards", and the shop's "Weapon to rent", "Buy confirm",
    // "Capsule tab", "Turn it", "Capsule close", "Gift tab", "Open a box", "Box close" and
    // "Collect today's".
    // Kept only in a tour.
    struct Spot {
        float x = 0, y = 0;
        int32_t frame = -1;
    };
    std::map<std::string, Spot> spots;
};

// STAND-IN for a player at the keyboard, under --drive FOLDER. It plays as a player does:
// each input it wants is a log line ("Tour: click X Y (name)", "Tour: type user|password",
// "Tour: type text T") that a driver beside the run (scripts/lkv_drive.py) turns into real key
// and mouse events, and it waits for what the input should bring about. With --drive and
// --user it signs in with --user and the driver's password, chooses a code name when asked, joins
// --server (added to the list as "Test server") or the list's first entry (This PC), enters the
// first channel when the server lists one, makes a room through the NEW ROOM window and ends in
// the room. With --map as well it sets the room up in the NEW ROOM window first (Team
// Deathmatch on that map, 2 minutes, 4 bots), then starts the match with the room's start
// button, waits on the loading page, plays 20 s on the match page (walking, turning and firing
// with held keys and buttons), logs the HUD's lines, has the bots on This PC shoot the soldier
// and keeps his view while dead, then ends the match on This PC and ends on the result screen.
// Without --user it clicks the join button with This PC selected, which asks for a sign-in, and
// ends on the server list. With --remove-server instead it waits for the first server the player
// added to answer, right-clicks its row, picks "Remove this server" from the row's menu and ends
// on the server list once the server is gone; when the list holds none the player added it says
// so and ends there. With --social, in the lobby it opens FRIENDS from the menu bar, asks "Bee"
// by code name, waits for her yes and her message (a second account the test plays), whispers
// her, opens the Inbox, right-clicks a soldier it stands in the lobby list and takes the menu's
// Whisper, answers an invitation it puts in the session's queue no, makes the room and opens the
// invite dialog, keeping the pictures "friends", "friends_inbox", "soldier_menu", "invitation"
// and "invite". With --drive it keeps a picture of every screen it
// passes (named after the screen, in the --drive folder); at the end, with --shot the run
// then takes its picture, without it the last picture is taken and the run ends. Called once a
// frame after the screen is drawn.
void drive_frame(App& app);
// The shop, loading, match, result, replay and recordings screens: a title and a way back.
void placeholder_screen(App& app, const char* title);

}  // namespace lkv
