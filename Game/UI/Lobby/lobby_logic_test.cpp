/*
 * Pins the exact texts, colours, scopes, row keys and limits that the lobby's logic functions
 * return for fixed inputs. Most tests keep a local table of cases and loop over it, streaming the
 * input into the failure message so that a failing row names itself. Small builders fill plain
 * structs with the fields that matter to a test and leave the others at their defaults. Several
 * tests change one struct or flag step by step, so their later checks depend on the earlier lines
 * and cannot be reordered freely.
 */
#include "Game/UI/Lobby/lobby_logic.h"

#include <gtest/gtest.h>

#include "Game/Rules/modes.h"
#include "Game/Rules/ranks.h"

namespace lkv {
namespace {

// Builds one incoming chat line. The arguments run scope, sender, text, whisper target, clan,
// role, so a case can stop after the text; note that `origin` lands in the `clan` field, which a
// global line shows in angle brackets.
proto::ChatLine line(uint8_t scope, const char* sender, const char* text, const char* to = "",
                     const char* origin = "", uint8_t role = 0) {
    proto::ChatLine l;
    l.scope = scope;
    l.sender = sender;
    l.text = text;
    l.to = to;
    l.clan = origin;
    l.role = role;
    return l;
}

// Scope 4 covers both directions of a whisper: with `to` filled it reads "[To Bob]", with `to`
// empty it reads "[From Ann]". Role 1 gives [MOD] and role 2 gives [GM], and so does role 9, so a
// role above the known ones still reads as staff. Scope 5 prints its text bare, without a sender.
TEST(ChatLines, EveryScopeAndStaffTag) {
    struct Case {
        proto::ChatLine in;
        const char* text;
        uint32_t colour;
    };
    const Case cases[] = {
        {line(4, "Ann", "hi", "Bob"), "[To Bob] hi", 0xffe296ec},
        {line(4, "Ann", "hi"), "[From Ann] hi", 0xffe296ec},
        {line(5, "", "Entered Alpha"), "Entered Alpha", 0xff5adc82},
        {line(6, "Ann", "rally"), "[Clan] Ann: rally", 0xffa8e278},
        {line(7, "Gm", "hello", "", "North", 2), "[Global] [GM] Gm <North>: hello", 0xff5cc4f0},
        {line(7, "Ann", "yo"), "[Global] Ann: yo", 0xff5cc4f0},
        {line(0, "Mod", "calm", "", "", 1), "[MOD] [Mod] calm", 0xffffffff},
        {line(1, "Ann", "ready?", "", "", 9), "[GM] [Ann] ready?", 0xffffffff},
        {line(3, "Ann", "left"), "[Ann] left", 0xffffffff},
    };
    for (const Case& c : cases) {
        const ChatDisplayLine d = format_chat_line(c.in);
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(d.colour, c.colour) << c.text;
    }
}

// Checks both halves of reading a typed line: what goes out, to which scope and to whom, and the
// notice shown when nothing goes out.
TEST(ChatCommands, SendsAndRefusals) {
    ChatContext lobby;
    lobby.on_server = true;
    lobby.global_on = true;
    lobby.last_whisperer = "Zed";
    // Each of these contexts copies the one before, so `room` and `match` are still on the server
    // with global chat on and Zed as the last whisperer. A change to `lobby` therefore reaches all
    // three.
    ChatContext room = lobby;
    room.in_room = true;
    ChatContext match = room;
    match.in_match = true;
    // Starts from defaults instead of copying `lobby`: it has neither global chat nor a last
    // whisperer, which is what makes "/g hi" and "/r thanks" end in a notice.
    ChatContext quiet;
    quiet.on_server = true;
    // Left wholly at defaults. With no server even a plain "hello" is not sent, and it is dropped
    // with an empty notice.
    ChatContext away;
    struct Case {
        const ChatContext* context;
        const char* typed;
        uint8_t scope;  // default scope passed
        bool send;
        // Compared only when `send` is true; the refused rows hold 0 here just to fill the column.
        uint8_t sent_scope;
        const char* text;   // sent text, or the notice
        const char* to;
    };
    // Commands match in either case and the text is trimmed at both ends: "/W Bob  see you  "
    // sends "see you" to Bob. "/t" depends on the place, going out as scope 3 in a room but as
    // scope 0 in the lobby, while "/a" gives scope 1 in the room and 2 in the match. An unknown
    // command is echoed in lower case, so "/DANCE now" names /dance.
    const Case cases[] = {
        {&lobby, "  hello  ", 0, true, 0, "hello", ""},
        {&room, "hello", 1, true, 1, "hello", ""},
        {&lobby, "   ", 0, false, 0, "", ""},
        {&away, "hello", 0, false, 0, "", ""},
        {&lobby, "/W Bob  see you  ", 0, true, 4, "see you", "Bob"},
        {&lobby, "/msg Bob", 0, false, 0, "Whisper: /w name text", ""},
        {&lobby, "/w Bob   ", 0, false, 0, "Whisper: /w name text", ""},
        {&lobby, "/whisper", 0, false, 0, "Whisper: /w name text", ""},
        {&lobby, "/r thanks", 0, true, 4, "thanks", "Zed"},
        {&lobby, "/reply", 0, false, 0, "Answer the last whisper: /r text", ""},
        {&quiet, "/r thanks", 0, false, 0, "Nobody has whispered you yet.", ""},
        {&lobby, "/c go", 0, true, 6, "go", ""},
        {&lobby, "/clan", 0, false, 0, "Your clan: /c text", ""},
        {&lobby, "/g hi all", 0, true, 7, "hi all", ""},
        {&lobby, "/global", 0, false, 0, "Global chat: /g text", ""},
        {&quiet, "/g hi", 0, false, 0, "Global chat is off: turn it on beside the chat box or in Options.", ""},
        {&room, "/t push", 1, true, 3, "push", ""},
        {&lobby, "/team push", 0, true, 0, "push", ""},
        {&lobby, "/t", 0, false, 0, "Your team: /t text", ""},
        {&match, "/a gg", 2, true, 2, "gg", ""},
        {&room, "/all gg", 1, true, 1, "gg", ""},
        {&lobby, "/a", 0, false, 0, "Everyone here: /a text", ""},
        {&lobby, "/DANCE now", 0, false, 0, "Unknown command /dance: try /w /r /c /g /t /a", ""},
    };
    for (const Case& c : cases) {
        const ChatCommand r = read_chat_command(*c.context, c.typed, c.scope);
        EXPECT_EQ(r.send, c.send) << c.typed;
        // A sent line must leave the notice empty. For a refused line only the notice is compared,
        // so its scope, text and target are free to hold anything.
        if (c.send) {
            EXPECT_EQ(r.scope, c.sent_scope) << c.typed;
            EXPECT_EQ(r.text, c.text) << c.typed;
            EXPECT_EQ(r.to, c.to) << c.typed;
            EXPECT_TRUE(r.notice.empty()) << c.typed;
        } else {
            EXPECT_EQ(r.notice, c.text) << c.typed;
        }
    }
}

// The box has modes 0 to 4, where 1 is Whisper and 4 is Team. A mode becomes a slash command in
// front of the typed text, so these cases must stay in step with the commands tested above.
TEST(ChatBox, ModesPrefixesAndKeptWhisperName) {
    EXPECT_EQ(clamp_chat_mode(4, false), 3);  // a room's Team reads Global in the lobby
    EXPECT_EQ(clamp_chat_mode(4, true), 4);
    // A mode below the range is lifted to 0, so a stored bad value still picks a real mode.
    EXPECT_EQ(clamp_chat_mode(-2, true), 0);
    // The caption is a C string, so STREQ compares the characters; EXPECT_EQ would compare the two
    // pointers.
    EXPECT_STREQ(chat_mode_caption(4), "Team");
    EXPECT_EQ(chat_box_line("Bob hi", 1), "/w Bob hi");
    EXPECT_EQ(chat_box_line("/g loud", 2), "/g loud");  // slash lines get no prefix
    EXPECT_EQ(chat_box_line("gg", 4), "/t gg");
    EXPECT_EQ(chat_box_line("gg", 0), "gg");
    // The name stays with its trailing space, so the next whisper to Bob can be typed straight on.
    // A lone "Bob" has no text after it, and nothing is kept.
    EXPECT_EQ(chat_input_after_send("Bob see you", 1), "Bob ");
    EXPECT_EQ(chat_input_after_send("Bob", 1), "");
    EXPECT_EQ(chat_input_after_send("hello there", 0), "");
    // In Whisper mode another command keeps nothing; a whisper typed out keeps its name.
    EXPECT_EQ(chat_input_after_send("/t hello", 1), "");
    EXPECT_EQ(chat_input_after_send("/g hi all", 1), "");
    // The "/W " is dropped as well, because Whisper mode puts the command back in front: keeping
    // "Ann " is enough for the next line to become "/w Ann ...".
    EXPECT_EQ(chat_input_after_send("/W Ann see you", 1), "Ann ");
    EXPECT_EQ(chat_input_after_send("/w Ann", 1), "");
}

// An entry holds what goes out and no more: the command and a whisper's name, then 120 bytes.
TEST(ChatBox, AnEntryHoldsOneChatTextAfterItsCommand) {
    struct Case {
        const char* line;
        // `added` counts the bytes at the front of `line` that came from the chat mode and were
        // not typed. `start` is the offset in the whole line, those bytes included.
        size_t added, start;
        int limit;
    };
    // Runs of spaces count towards the start: "/MSG  Ann   hi" has 4 + 2 + 3 + 3 = 12 bytes before
    // "hi", so its limit is 132. An unknown command still counts as a command, which is why "/nope
    // x" starts at 6.
    const Case cases[] = {
        {"", 0, 0, 120},
        {"gg", 0, 0, 120},
        {"  gg", 0, 2, 122},
        {"/t gg", 0, 3, 123},
        {"/t gg", 3, 3, 120},  // the room's Team mode put "/t " in front of "gg"
        {"/w Bob hi", 3, 7, 124},  // Whisper mode: "Bob hi" typed
        {"/MSG  Ann   hi", 0, 12, 132},
        {"/w Bob", 0, 6, 126},   // the name typed, the text not yet
        {"/g", 0, 2, 122},
        {"/nope x", 0, 6, 126},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chat_text_start(c.line), c.start) << c.line;
        EXPECT_EQ(chat_entry_limit(c.line, c.added), c.limit) << c.line;
    }
}

TEST(Texts, TheCodenameGreetingNamesTheCataloguesFreeForces) {
    // Compares the whole text against the real catalogue, so making another force free, or pricing
    // this one, has to change this expectation too.
    EXPECT_EQ(codename_greeting(forces()),
              "Choose the code name everyone will know you by, on every server, and the force you start in. Delta "
              "Force is free for every new soldier; the other forces are sold in the Character Shop.");
    // `a` and `c` keep the default price and so count as free; only `b` costs something.
    ForceDef a, b, c;
    a.name = "Alpha";
    b.name = "Bravo";
    c.name = "Charlie";
    b.price = 100;
    // Two free forces are joined by "and" with a plural verb, in the order of the list. The priced
    // force between them is skipped.
    const ForceDef two_free[] = {a, b, c};
    EXPECT_NE(codename_greeting(two_free).find(" Alpha and Charlie are free "), std::string::npos);
    // With nothing free the sentence must go altogether, so the word "free" may not appear
    // anywhere in the greeting.
    const ForceDef none_free[] = {b};
    EXPECT_EQ(codename_greeting(none_free).find("free"), std::string::npos);
}

TEST(Texts, ModeDescriptionsAndTimeLeft) {
    // Descriptions exist up to mode 11. Mode 0 and the number past the end give null, so a caller
    // has to check before printing.
    EXPECT_EQ(mode_description(0), nullptr);
    EXPECT_EQ(mode_description(12), nullptr);
    // ASSERT stops the test here on null, because the next line builds a std::string from the
    // pointer, which is undefined for null.
    ASSERT_NE(mode_description(11), nullptr);
    // rfind with position 0 is a starts-with test: it matches only at the front, so the rest of
    // the description can change freely.
    EXPECT_EQ(std::string(mode_description(11)).rfind("Pirates against marines", 0), 0u);
    struct Case {
        uint32_t s;
        const char* text;
    };
    // Below an hour minutes round down but never under 1, so 119 gives 1 and 3599 gives 59. From
    // 3600 up to 86400 hours round up, so 3601 gives 2, and beyond that days round up. The top
    // 32-bit value is the mark for no end; one less is an ordinary time, 4294967294 / 86400 =
    // 49710.3, shown as 49711.
    const Case cases[] = {{0, "1 min left"},         {119, "1 min left"},     {3599, "59 min left"},
                          {3600, "1 hours left"},    {3601, "2 hours left"},  {86400, "24 hours left"},
                          {86401, "2 days left"},    {0xFFFFFFFFu, "For good"}, {0xFFFFFFFEu, "49711 days left"}};
    for (const Case& c : cases) EXPECT_EQ(time_left_text(c.s), c.text) << c.s;
}

TEST(Texts, RentalText) {
    struct Case {
        // Signed and 64 bits wide, unlike the plain time left. Both -1 and the 32-bit mark
        // 0xFFFFFFFF mean no end, other negatives such as -5 read as the last minute, and
        // 0x100000000, just past the mark, is a real time again.
        int64_t s;
        const char* text;
    };
    // A week's rental reads 7 days to its last second; a day less reads 6.
    const Case cases[] = {{-1, "For good"},           {0xFFFFFFFFll, "For good"},   {604800, "7 days left"},
                          {518401, "7 days left"},    {518400, "6 days left"},      {86401, "2 days left"},
                          {86400, "24 hours left"},   {3600, "1 hours left"},       {3599, "59 min left"},
                          {59, "1 min left"},         {0, "1 min left"},            {-5, "1 min left"},
                          {0x100000000ll, "49711 days left"}};
    for (const Case& c : cases) EXPECT_EQ(rental_text(c.s), c.text) << c.s;
}

TEST(JoinModal, TimingTextsAndSizes) {
    // The arguments are two flags, the start and the present time. Without a download the modal
    // waits: 1.5 seconds after the start it is not due, at 1.6 it is. With both flags false even
    // 10 seconds do not bring it up.
    EXPECT_FALSE(joining_modal_due(false, true, 10.0, 11.5));
    EXPECT_TRUE(joining_modal_due(false, true, 10.0, 11.6));
    EXPECT_FALSE(joining_modal_due(false, false, 10.0, 20.0));
    EXPECT_TRUE(joining_modal_due(true, false, 10.0, 10.0));  // a download shows at once
    // One byte short of a megabyte is still given in KB and rounds to 1024; the switch to MB with
    // one decimal comes at exactly 1048576.
    EXPECT_EQ(size_text(1048575), "1024 KB");
    EXPECT_EQ(size_text(1048576), "1.0 MB");
    EXPECT_EQ(size_text(0), "0 KB");
    EXPECT_STREQ(join_step_text(5), "Connecting...");
    // Steps without a text of their own, such as 0 and 200, fall back to the connecting text and
    // not to null, so the result can be printed directly.
    EXPECT_STREQ(join_step_text(0), "Connecting...");
    EXPECT_STREQ(join_step_text(200), "Connecting...");
    EXPECT_STREQ(join_step_text(3), "The server is checking your ticket...");
    EXPECT_STREQ(join_step_text(8), "Entering...");
    // Looks only for the part that varies: one pack is singular, two are plural, and the size
    // comes from the same MB form as above.
    EXPECT_NE(join_consent_text(2048, 1).find("(1 pack)"), std::string::npos);
    EXPECT_NE(join_consent_text(1048576, 2).find("1.0 MB to download (2 packs)"), std::string::npos);
    EXPECT_EQ(thousands(1234567), "1,234,567");
    EXPECT_EQ(thousands(999), "999");
}

// Builds a list entry. The tests pass id 0 for entries the player's own side adds, such as this PC
// or a typed address, and pair ping -1 with `answered` false.
ServerEntry server(const char* name, uint64_t id, uint16_t players, uint16_t slots, bool answered, int ping) {
    ServerEntry e;
    e.name = name;
    e.id = id;
    e.players = players;
    e.slots = slots;
    e.answered = answered;
    e.ping_ms = ping;
    return e;
}

// Checks the four cells of a server row in order: condition, name with its tags, players, ping.
TEST(ServerList, CellsAndThresholds) {
    const std::vector<uint64_t> favourites = {7};
    ServerViewer v;
    v.rank = 3;
    v.favourites = favourites;
    struct Case {
        ServerEntry e;
        const char* condition;
        const char* players;
        const char* ping;
        uint32_t ping_colour;
    };
    // The cases sit on the edges. Ping changes colour at 90 and again at 180, while condition
    // follows the share of used slots: 6 of 10 is Normal, 9 of 10 Busy, 10 of 10 Full. The two are
    // independent, so a full server keeps its good ping colour. No answer gives dashes, and 0
    // slots reads Smooth.
    const Case cases[] = {
        {server("A", 1, 3, 10, true, 89), "Smooth", "3 / 10", "89", 0xff48d060},
        {server("B", 1, 6, 10, true, 90), "Normal", "6 / 10", "90", 0xff6ec4e0},
        {server("C", 1, 9, 10, true, 180), "Busy", "9 / 10", "180", 0xff2692ec},
        {server("D", 1, 10, 10, true, 5), "Full", "10 / 10", "5", 0xff48d060},
        {server("E", 1, 0, 0, false, -1), "-", "-", "-", 0xff7a8080},
        {server("F", 1, 0, 0, true, 20), "Smooth", "0 / 0", "20", 0xff48d060},
    };
    for (const Case& c : cases) {
        const LobbyRow r = server_row(c.e, 0, v);
        // ASSERT ends the test on a wrong count, since the lines below index the cells directly.
        ASSERT_EQ(r.cells.size(), 4u);
        EXPECT_EQ(r.cells[0].text, c.condition) << c.e.name;
        EXPECT_EQ(r.cells[2].text, c.players) << c.e.name;
        EXPECT_EQ(r.cells[3].text, c.ping) << c.e.name;
        EXPECT_EQ(r.cells[3].colour, c.ping_colour) << c.e.name;
    }
    // Id 7 is in the favourites, which adds the final "*". The tags follow a fixed order:
    // official, locked, lowest rank, download size, favourite.
    ServerEntry tags = server("Main", 7, 1, 10, true, 10);
    tags.official = true;
    tags.tier = 1;
    tags.locked = true;
    tags.min_rank = 5;
    tags.pack_bytes = 3 * 1048576;
    const LobbyRow t = server_row(tags, 0, v);
    EXPECT_EQ(t.cells[1].text, "Main  [Official]  [Locked]  " + std::string(rank_name(5)) + "+  3.0 MB  *");
    EXPECT_EQ(t.cells[1].colour, 0xff7a8080u);  // above the viewer's rank
    // The rank is still 3 against a required 5, yet the row is no longer grey: a global role lifts
    // the rank limit.
    v.global_role = true;
    EXPECT_EQ(server_row(tags, 0, v).cells[1].colour, 0xff6ec4e0u);
    ServerEntry added = server("Mine", 0, 0, 0, false, -1);
    added.user_added = true;
    added.address = "play.example";
    added.port = 27300;
    EXPECT_EQ(server_row(added, 0, v).cells[1].text, "Mine  (play.example:27300)");
    // The row for this PC has no ping of its own. While not running it shows the grey of an
    // unanswered server; once running it takes the good ping colour and the words Open and
    // Hosting.
    ServerEntry pc = server("This PC (play and host here)", 0, 0, 0, false, -1);
    pc.this_pc = true;
    EXPECT_EQ(server_row(pc, 0, v).cells[0].text, "Ready");
    EXPECT_EQ(server_row(pc, 0, v).cells[3].colour, 0xff7a8080u);
    v.this_pc_running = true;
    EXPECT_EQ(server_row(pc, 0, v).cells[0].text, "Open");
    EXPECT_EQ(server_row(pc, 0, v).cells[2].text, "Hosting");
    EXPECT_EQ(server_row(pc, 0, v).cells[3].colour, 0xff48d060u);
}

TEST(ServerList, Filters) {
    std::vector<ServerEntry> list;
    ServerEntry pc = server("This PC", 0, 0, 0, false, -1);
    pc.this_pc = true;
    list.push_back(pc);
    // 10 of 10 players makes this the one entry that hiding full servers removes.
    ServerEntry official = server("Official", 11, 10, 10, true, 10);
    official.official = true;
    list.push_back(official);
    // Both locked and above the viewer's rank of 2, so two different filters drop it. Its 0 slots
    // with one player must not count as full.
    ServerEntry community = server("Community", 12, 1, 0, true, 10);
    community.locked = true;
    community.min_rank = 10;
    list.push_back(community);
    ServerEntry added = server("Added", 0, 0, 0, false, -1);
    added.user_added = true;
    added.pack_bytes = 5;
    list.push_back(added);
    // The 0 is here on purpose: this PC and the added server both have id 0, and matching it would
    // turn both into favourites.
    const std::vector<uint64_t> favourites = {12, 0};
    const std::vector<uint64_t> recent = {11};
    ServerViewer v;
    v.rank = 2;
    v.favourites = favourites;
    v.recent = recent;
    // Runs the list with at most one flag switched on, so each check shows a single filter at
    // work. A row's key is its position in the unfiltered list, which stays usable as an index
    // after rows are dropped.
    auto keys = [&](int list_filter, int flag) {
        ServerFilter f;
        f.list = list_filter;
        f.recent = flag == 1;
        f.hide_full = flag == 2;
        f.hide_locked = flag == 3;
        f.hide_above_rank = flag == 4;
        f.hide_download = flag == 5;
        std::vector<int> out;
        for (const LobbyRow& r : server_rows(list, f, v)) out.push_back(r.key);
        return out;
    };
    EXPECT_EQ(keys(0, 0), (std::vector<int>{0, 1, 2, 3}));
    // This PC and the added server belong to neither the official list nor the community list;
    // they appear only when the list filter is 0.
    EXPECT_EQ(keys(1, 0), (std::vector<int>{1}));
    EXPECT_EQ(keys(2, 0), (std::vector<int>{2}));
    EXPECT_EQ(keys(3, 0), (std::vector<int>{2}));  // id 0 is never a favourite
    EXPECT_EQ(keys(0, 1), (std::vector<int>{1}));
    EXPECT_EQ(keys(0, 2), (std::vector<int>{0, 2, 3}));  // 0 slots is never full
    EXPECT_EQ(keys(0, 3), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(keys(0, 4), (std::vector<int>{0, 1, 3}));
    // Any size above zero counts as a download: 5 bytes are enough to hide the entry.
    EXPECT_EQ(keys(0, 5), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(server_filter_of_tab(0), 0);
    // Tab numbers map by subtracting 107, so 110 gives 3. Numbers outside are held to 0 and 3, as
    // 0 and 300 show.
    EXPECT_EQ(server_filter_of_tab(107), 0);
    EXPECT_EQ(server_filter_of_tab(110), 3);
    EXPECT_EQ(server_filter_of_tab(300), 3);
    EXPECT_EQ(server_status_text(false, false, "", 0, false, "", true),
              "Not signed in   |   Quorvane services are down; try again shortly.");
    EXPECT_EQ(server_status_text(true, false, "", 0, true, "", false),
              "Signed in: choose your code name   |   Asking Quorvane for the list...");
}

proto::ChannelInfo channel(const char* name, uint16_t players, uint16_t capacity, bool may_enter, uint8_t kind = 5) {
    proto::ChannelInfo c;
    c.name = name;
    c.players = players;
    c.capacity = capacity;
    c.may_enter = may_enter;
    c.kind = kind;
    return c;
}

// Channels use other thresholds than servers: 19 of 30 is already Busy, 27 of 30 is the last Busy
// value, and 28 of 30 reads Full with two places left.
TEST(Channels, ConditionsColoursAndSearch) {
    const std::vector<proto::ChannelInfo> list = {
        channel("Alpha", 27, 30, true, 0), channel("Bravo", 28, 30, true), channel("Charlie", 5, 0, true),
        channel("Delta", 10, 30, false, 3), channel("echo squad", 19, 30, true, 9)};
    const std::vector<LobbyRow> rows = channel_rows(list, "");
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].cells[0].text, "Busy");  // exactly 0.9
    EXPECT_EQ(rows[0].cells[0].colour, 0xff2692ecu);
    EXPECT_EQ(rows[0].cells[1].colour, 0xff5edde0u);
    EXPECT_EQ(rows[1].cells[0].text, "Full");
    EXPECT_EQ(rows[1].cells[0].colour, 0xff3c50e6u);
    EXPECT_EQ(rows[2].cells[0].text, "Smooth");  // capacity 0
    EXPECT_EQ(rows[2].cells[2].text, "5 / 0");
    // A channel the player may not enter is grey in every cell, whatever its condition or kind.
    for (const LobbyCell& c : rows[3].cells) EXPECT_EQ(c.colour, 0xff7a8080u);
    EXPECT_EQ(rows[4].cells[0].text, "Busy");
    EXPECT_EQ(rows[4].cells[1].colour, 0xffe8ececu);  // kinds above 5 read 5
    // The search ignores case. The key is still 4, the place in the whole channel list, although
    // the result has a single row.
    const std::vector<LobbyRow> found = channel_rows(list, "ECHO");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].key, 4);
    EXPECT_TRUE(channel_rows(list, "zulu").empty());
}

proto::RoomSummary room(uint16_t number, const char* title, uint8_t playing = 0) {
    proto::RoomSummary r;
    r.room = number;
    r.title = title;
    r.playing = playing;
    r.players = 3;
    r.limit = 16;
    r.host = "Host";
    return r;
}

// Rows come out in room number order, because the map sorts them, not in the order they were
// added.
TEST(Lobby, RoomRowsAndSearch) {
    std::map<uint16_t, proto::RoomSummary> rooms;
    rooms[12] = room(12, "quiet");
    rooms[3] = room(3, "Room 12 fans");
    rooms[40] = room(40, "Nothing", 1);
    rooms[41] = room(41, "x", 2);
    // A clan room's name cell is built from the clans, with "any clan" for a side not yet taken,
    // so its title is never shown here.
    proto::RoomSummary clan = room(7, "ignored");
    clan.clan_room = true;
    clan.red_clan = "Wolves";
    rooms[7] = clan;
    auto keys = [&](const char* search) {
        std::vector<int> out;
        for (const LobbyRow& r : room_rows(rooms, search)) out.push_back(r.key);
        return out;
    };
    EXPECT_EQ(keys(""), (std::vector<int>{3, 7, 12, 40, 41}));
    // The search looks at numbers and titles alike: 12 matches by its number, and room 3 by the
    // "12" in its title.
    EXPECT_EQ(keys("12"), (std::vector<int>{3, 12}));
    EXPECT_EQ(keys("NOTHING"), (std::vector<int>{40}));
    const LobbyRow r = room_row(rooms[12]);
    ASSERT_EQ(r.cells.size(), 8u);
    EXPECT_EQ(r.cells[1].text, "TEAM BATTLE");
    EXPECT_EQ(r.cells[4].text, "3/16");
    EXPECT_EQ(r.cells[5].text, "Open");
    EXPECT_EQ(r.cells[6].text, "WAITING");
    EXPECT_EQ(r.cells[7].text, "Off");
    EXPECT_EQ(r.cells[7].colour, 0xff2692ecu);
    EXPECT_EQ(room_row(rooms[7]).cells[2].text, "Wolves vs any clan");
    EXPECT_EQ(room_row(rooms[40]).cells[6].text, "LOADING");
    EXPECT_EQ(room_row(rooms[41]).cells[6].text, "GAMING");
    for (const LobbyCell& c : room_row(rooms[40]).cells) EXPECT_EQ(c.colour, 0xff7a8080u);
    // Mode 200 is past the end and reads as the last mode, so a bad number still gives a row.
    proto::RoomSummary odd = room(9, "odd");
    odd.mode = 200;
    EXPECT_EQ(room_row(odd).cells[1].text, "PIRATE MODE");
}

// The fourth field of a soldier is the room number: 12 reads "Room 12" and 0 reads "Lobby". The
// player's own row, id 5, gets its own colour.
TEST(Lobby, SoldierRowsAndMakingARoom) {
    std::map<uint32_t, proto::LobbyUser> soldiers;
    soldiers[5] = proto::LobbyUser{5, "Me", 0, 0, "", 0, 0};
    soldiers[2] = proto::LobbyUser{2, "Other", 5000, 12, "", 0, 0};
    const std::vector<LobbyRow> all = soldier_rows(soldiers, 0, 5);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].key, 2);
    EXPECT_EQ(all[0].cells[2].text, "Room 12");
    EXPECT_EQ(all[1].cells[0].colour, 0xff5edde0u);
    EXPECT_EQ(all[1].cells[2].text, "Lobby");
    EXPECT_EQ(soldier_rows(soldiers, 1, 5).size(), 1u);

    RoomSettings form;
    form.mode = 4;
    // Starts as true so the check below proves that preparing the form clears the mark of a picked
    // time.
    bool picked = true;
    prepare_room_form(form, picked, "Ann", "Wolves", false);
    EXPECT_EQ(form.title, "Ann's room");
    EXPECT_EQ(form.mode, 4);  // kept outside a clan channel
    EXPECT_FALSE(form.clan_room);
    EXPECT_FALSE(picked);
    // The form still holds mode 4 and Ann's title from the first call. In a clan channel the mode
    // goes back to 0, the target to that mode's default, and the title is made from the clan.
    form.target = 99;
    prepare_room_form(form, picked, "Ann", "Wolves", true);
    EXPECT_TRUE(form.clan_room);
    EXPECT_EQ(form.mode, 0);
    EXPECT_EQ(form.target, mode_info(0).target_default);
    EXPECT_EQ(form.title, "Wolves at home");
}

Seat seat(uint32_t peer, uint8_t team, uint8_t slot, uint8_t ready, bool host = false) {
    Seat s;
    s.peer = peer;
    s.team = team;
    s.slot = slot;
    s.ready = ready;
    s.host = host;
    return s;
}

TEST(Room, MainButton) {
    proto::RoomState r;
    // Seat 2 is on team 3, an observer, and is not ready. It does not hold up the start, so the
    // host sees the plain start hint.
    r.seats = {seat(1, 0, 0, 0, true), seat(2, 3, 0, 0)};
    EXPECT_EQ(room_main_button(r, &r.seats[0]).hint, "Start the game");  // host and observers
    r.seats.push_back(seat(3, 1, 0, 0));
    // The seat's address is taken anew after push_back, since growing the vector may move the
    // seats and leave an older pointer dangling. The button stays enabled here; only its hint
    // tells the host that someone is not ready.
    MainButton b = room_main_button(r, &r.seats[0]);
    EXPECT_EQ(b.hint, "Everyone must be READY");
    EXPECT_TRUE(b.enabled);
    EXPECT_STREQ(b.sprite, "start_1");
    b = room_main_button(r, &r.seats[2]);
    EXPECT_EQ(b.hint, "Ready");
    EXPECT_EQ(b.action, MainButton::ready);
    r.seats[2].ready = 1;
    b = room_main_button(r, &r.seats[2]);
    EXPECT_EQ(b.hint, "Not ready");
    EXPECT_TRUE(b.pressed);
    EXPECT_EQ(b.action, MainButton::not_ready);
    // A player without a seat yet passes null and must still get a usable button.
    EXPECT_EQ(room_main_button(r, nullptr).action, MainButton::ready);
    // With the game running and joining switched off, the hint still names the join but the button
    // is disabled.
    r.playing = 2;
    r.settings.join_in_progress = false;
    b = room_main_button(r, &r.seats[2]);
    EXPECT_EQ(b.hint, "Join the game in progress");
    EXPECT_FALSE(b.enabled);
}

TEST(Room, SeatsFlagsAndStates) {
    // Seats 1 and 3 share team 0 and slot 0 on purpose, and seat 4 is an observer in slot 1.
    const std::vector<Seat> seats = {seat(1, 0, 0, 0), seat(2, 2, 9, 0), seat(3, 0, 0, 0), seat(4, 3, 1, 0)};
    EXPECT_EQ(seat_at(seats, true, 0, 0, 0)->peer, 3u);  // the last match wins
    EXPECT_EQ(seat_at(seats, true, 1, 8, 0), nullptr);
    // The last two arguments add up to the slot: 8 + 1 finds the seat in slot 9.
    EXPECT_EQ(seat_at(seats, false, 2, 8, 1)->peer, 2u);
    EXPECT_EQ(seat_at(seats, true, 0, 0, 1), nullptr);  // observers are in neither list
    EXPECT_EQ(seat_at(seats, true, 1, 8, 1), nullptr);
    EXPECT_EQ(seat_at(seats, false, 2, 0, 1), nullptr);
    // Some nations use a picture under another name, here in odd case or as "psu"; "Korea" comes
    // back unchanged.
    EXPECT_EQ(nation_flag("USA"), "US");
    EXPECT_EQ(nation_flag("Hong Kong"), "Hongkong");
    EXPECT_EQ(nation_flag("China"), "china");
    EXPECT_EQ(nation_flag("Philippines"), "psu");
    EXPECT_EQ(nation_flag("Korea"), "Korea");
    EXPECT_STREQ(seat_state_sprite(1), "state_ready_1");
    EXPECT_STREQ(seat_state_sprite(4), "state_play_1");
    // States outside 1 to 4 have no picture and give null, so the caller must check before
    // drawing.
    EXPECT_EQ(seat_state_sprite(0), nullptr);
    EXPECT_EQ(seat_state_sprite(5), nullptr);
}

// Target, minutes and players stop at their ends, while bots and skill wrap around. One form is
// changed all the way through, so each step starts from the values left above it.
TEST(NewRoom, Steppers) {
    RoomSettings s;  // Team Battle
    EXPECT_EQ(target_text(s), "5 WIN");
    for (int i = 0; i < 30; ++i) step_target(s, 1);
    EXPECT_EQ(s.target, mode_info(0).target_max);
    s.minutes = 30;
    step_minutes(s, 1);
    EXPECT_EQ(s.minutes, 30);
    s.minutes = 1;
    step_minutes(s, -1);
    EXPECT_EQ(s.minutes, 1);
    EXPECT_EQ(players_text(s), "8 vs 8");
    // A team mode moves two players at a time to keep the sides equal: 16 becomes 14, and 2 is the
    // lowest.
    step_players(s, -1);
    EXPECT_EQ(s.players, 14);
    s.players = 2;
    step_players(s, -1);
    EXPECT_EQ(s.players, 2);
    // The bot range follows the player count, at most one fewer than the players, so this relies
    // on the 2 players set just above.
    step_bots(s, 1);
    EXPECT_EQ(s.bots, 1);
    step_bots(s, 1);
    EXPECT_EQ(s.bots, 0);  // 0 or 1 with two players, wrapping
    step_bots(s, -1);
    EXPECT_EQ(s.bots, 1);
    EXPECT_EQ(bots_text(s), "1 Bots");
    step_skill(s, -1);
    EXPECT_EQ(s.bot_skill, 0);
    step_skill(s, -1);
    EXPECT_EQ(s.bot_skill, 2);

    RoomSettings tdm;
    tdm.mode = ModeTeamDeathmatch;
    // Setting the mode alone does not touch the target, so the test loads the default itself
    // before stepping by this mode's own step.
    tdm.target = mode_info(1).target_default;
    const uint8_t before = tdm.target;
    step_target(tdm, 1);
    EXPECT_EQ(tdm.target, before + mode_info(1).target_step);
    EXPECT_NE(target_text(tdm).find(" points"), std::string::npos);

    // Without teams the players go up one at a time and odd counts are fine.
    RoomSettings single;
    single.mode = ModeSingleBattle;
    single.players = 5;
    step_players(single, 1);
    EXPECT_EQ(single.players, 6);
    EXPECT_EQ(players_text(single), "6 players");

    RoomSettings training;
    training.mode = ModeTraining;
    EXPECT_EQ(bots_text(training), "6 Bots");
    EXPECT_EQ(skill_text(training), "Target");
    // Training shows 6 bots by default, but the count is held down by the number of players.
    training.players = 1;
    EXPECT_EQ(shown_bots(training), 1);
}

TEST(NewRoom, ModeCheckAndMaps) {
    RoomSettings s;
    s.mode = 0;
    s.no_sniper = true;
    s.players = 15;
    // Bit n of the mask allows mode n, so this one allows 1 and 5. Mode 0 is not among them and
    // moves to 1, and the change also clears the sniper rule, loads the new target and evens 15
    // players up to 16.
    check_form_mode(s, uint16_t(1u << 1 | 1u << 5));
    EXPECT_EQ(s.mode, 1);
    EXPECT_FALSE(s.no_sniper);
    EXPECT_EQ(s.target, mode_info(1).target_default);
    EXPECT_EQ(s.players, 16);
    check_form_mode(s, 0);  // no mask: any mode stays
    EXPECT_EQ(s.mode, 1);

    const std::vector<std::string> maps = {"allrandom", "hotrandom", "desert", "missile"};
    // Skips the two random entries. If the list holds nothing else, the last of them is taken, and
    // an empty list gives an empty name.
    EXPECT_EQ(first_real_map(maps), "desert");
    EXPECT_EQ(first_real_map(std::vector<std::string>{"allrandom", "hotrandom"}), "hotrandom");
    EXPECT_EQ(first_real_map(std::vector<std::string>{}), "");
    // Stepping wraps at both ends. A map that is not in the list goes to the first entry, and with
    // an empty list the name stays as it was.
    EXPECT_EQ(step_map(maps, "missile", 1), "allrandom");
    EXPECT_EQ(step_map(maps, "allrandom", -1), "missile");
    EXPECT_EQ(step_map(maps, "gone", 1), "allrandom");
    EXPECT_EQ(step_map(std::vector<std::string>{}, "gone", 1), "gone");
}

// One name, one format: random maps by a title, prices with the thousands comma, the player's
// clan as the service last told it.
TEST(Texts, RandomMapTitlesPricesAndTheOwnClanLine) {
    EXPECT_STREQ(random_map_title("allrandom"), "Random map");
    EXPECT_STREQ(random_map_title("hotrandom"), "Random hot map");
    EXPECT_EQ(random_map_title("desert"), nullptr);

    struct Price {
        uint32_t price;
        // Matters only when the price is 0: 1234567 with the flag on still shows its price.
        bool free_when_zero;
        const char* text;
    };
    for (const Price& p : {Price{4600, false, "SP 4,600"}, Price{999, false, "SP 999"}, Price{1234567, true, "SP 1,234,567"},
                           Price{0, true, "Free"}, Price{0, false, "SP 0"}})
        EXPECT_EQ(featured_price_text(p.price, p.free_when_zero), p.text) << p.price;

    // `none` has no clan in the profile and `oak` has one; the cases set each against what the
    // service said later.
    proto::Profile none, oak;
    oak.clan = "Oak";
    proto::ClanState founded;
    founded.member = true;
    founded.name = "Birchwood";
    // Left at its defaults, so `member` stays false: the service has answered that the player is
    // in no clan.
    proto::ClanState left;
    struct Clan {
        const char* what;
        const proto::Profile* profile;
        // Empty means the service has said nothing yet, and the profile decides. Once a value is
        // there it wins either way, even when it says the player has left.
        std::optional<proto::ClanState> clan;
        const char* text;
        bool mark;
    };
    const Clan cases[] = {
        {"no clan", &none, std::nullopt, "Clan : -", false},
        {"the profile's clan", &oak, std::nullopt, "Clan : Oak", true},
        {"founded since the profile", &none, founded, "Clan : Birchwood", true},
        {"left since the profile", &oak, left, "Clan : -", false},
    };
    for (const Clan& c : cases) {
        const ClanLine line = own_clan_line(*c.profile, c.clan);
        EXPECT_EQ(line.text, c.text) << c.what;
        EXPECT_EQ(line.mark != nullptr, c.mark) << c.what;
    }
}

TEST(Credits, TableScrollAndCount) {
    int kinds[6] = {};
    // The clamp keeps an unexpected kind inside the array: it is counted under 0 or 5 and shows up
    // as a wrong total instead of writing out of bounds.
    for (const CreditsRow& r : credits_rows()) kinds[std::clamp(r.kind, 0, 5)] += 1;
    EXPECT_EQ(kinds[0], 1);
    EXPECT_EQ(kinds[1], 5);
    EXPECT_EQ(kinds[2], 7);
    EXPECT_EQ(kinds[3], 26);
    EXPECT_EQ(kinds[4], 17);
    EXPECT_EQ(kinds[5], 12);
    EXPECT_EQ(credits_total_height(), 1208.0f);
    EXPECT_EQ(credits_count("BETA TESTERS"), 9);
    EXPECT_EQ(credits_count("DONORS"), 6);
    EXPECT_EQ(credits_count("NOBODY"), 0);

    // Passed by reference through all the calls below: the first manual scroll sets it, and it
    // then stays set, so the order of these checks matters.
    bool user = false;
    EXPECT_EQ(credits_scroll(0, 0, user, 1.9, 1.0f), 0.0f);  // still for two seconds
    // Half a second moves 11 units, so the speed is 22 a second. From 760 a full second would
    // reach 782, but the scroll is held at 768, which is 440 short of the total height.
    EXPECT_FLOAT_EQ(credits_scroll(0, 0, user, 2.5, 0.5f), 11.0f);
    EXPECT_EQ(credits_scroll(760, 0, user, 60, 1.0f), 768.0f);  // stops at the end
    EXPECT_EQ(credits_scroll(100, -40, user, 60, 1.0f), 60.0f);
    EXPECT_TRUE(user);
    EXPECT_EQ(credits_scroll(60, 0, user, 60, 1.0f), 60.0f);  // input stops the automatic scroll
    // 10 - 40 would be -30, so the scroll is held at the top.
    EXPECT_EQ(credits_scroll(10, -40, user, 60, 1.0f), 0.0f);
}

TEST(MenuBar, TabsToActions) {
    // Indexed by tab. The numbers are not simply tab plus one: tabs 4 and 7 give 0, the same as no
    // tab at all, and tab 6 skips to 7.
    const int expected[] = {1, 2, 3, 4, 0, 5, 7, 0};
    for (int tab = 0; tab < 8; ++tab) EXPECT_EQ(menu_action_of_tab(tab), expected[tab]) << tab;
    EXPECT_EQ(menu_action_of_tab(-1), 0);
    // The shop orders its tabs differently from the menu, so actions 1 to 4 map to 1, 0, 3 and 2;
    // an action that is not a shop page gives -1.
    EXPECT_EQ(shop_tab_of_action(1), 1);
    EXPECT_EQ(shop_tab_of_action(2), 0);
    EXPECT_EQ(shop_tab_of_action(3), 3);
    EXPECT_EQ(shop_tab_of_action(4), 2);
    EXPECT_EQ(shop_tab_of_action(5), -1);
}

}  // namespace
}  // namespace lkv
