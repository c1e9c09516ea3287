#pragma once
// The tour's public face: the installer the program calls, and the tour's call of one frame.
namespace lkv {

class App;

// Makes the tour's run record and puts its call into the App's screen table.
void install_autotest(App& app);
// One frame of the tour: the current stage's work, the watchdog, and the run's last line once
// the tour has ended the run. Called by the App after the screens and modals, before the render.
void autotest_frame(App& app);

// STAND-IN for a player at the keyboard, under --drive FOLDER. It plays as a player does:
// each input it wants is a log line ("Tour: click X Y (name)", "Tour: type user|password",
// "Tour: type text T") that a driver beside the run (scripts/tests/lkv_drive.py) turns into real key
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

}  // namespace lkv
