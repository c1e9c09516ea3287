/*
 * Runs the account store against real files in a temporary folder, with each write made inside the
 * call that asks for it, so a case can look at the disk as soon as save, set_role or forget
 * returns. Most cases put hand-written text on disk or apply a small profile, change records
 * through the references and pointers the store hands out, then read the file's text or load the
 * folder into a second store to see what was kept. Disk failures come from a writer that answers
 * false until a flag is turned, or from a path that cannot be created.
 */
#include "Game/Server/Core/accounts.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Engine/Core/files.h"
#include "Engine/Core/log.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkvs {
namespace {

namespace fs = std::filesystem;
using eng::json::Value;
using kv1::data::fixtures::TempFolder;

// Binary mode keeps the line ends exactly as given. The stream is a temporary, so the file is
// flushed and closed before the next statement loads it.
void write_text(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A missing file yields a text no check expects, so the failed check prints it instead of
// throwing.
std::string read(const fs::path& path) { return eng::fs::read_text(path).value_or("<missing>"); }

// The name goes in as given, line breaks included, so that a case can check how the store cleans
// it.
Value profile(uint64_t id, std::string_view name) {
    Value v = Value::object();
    v["id"] = static_cast<unsigned long long>(id);
    v["code_name"] = std::string(name);
    return v;
}

// 18446744073709551615 is the greatest 64-bit value and must still read; one more gives 0, neither
// wrapped nor clamped. Leading zeros do not mean octal, so 0042 is 42, and a minus sign is simply
// no digit.
TEST(ReadDigits, LeadingDigitsOnly) {
    const struct {
        const char* text;
        uint64_t value;
    } cases[] = {{"12x", 12}, {"  0042 ", 42}, {"x12", 0}, {"", 0}, {"18446744073709551615", ~uint64_t(0)},
                 {"18446744073709551616", 0}, {"-3", 0}};
    for (const auto& c : cases) EXPECT_EQ(read_digits(c.text), c.value) << c.text;
}

TEST(AccountStore, StaffFileReadsLeniently) {
    TempFolder tmp;
    // Only 7, 12 and 13 come through. A role name is read without case or outer spaces, so "Admin
    // " is 3, while owner and 4 are not names a file may give. Account 12x reads as 12, account 0
    // is dropped, and of the two entries for 13 the later wins.
    write_text(tmp / "staff.cfg",
               "[staff]\naccount = 7\ncode_name = Ann\nrole = \"Admin \"\n"
               "[staff]\naccount = 8\nrole = owner\n"
               "[staff]\naccount = 9\nrole = 4\n"
               "[staff]\naccount = 12x\nrole = moderator\n"
               "[staff]\naccount = 0\nrole = admin\n"
               "[staff]\naccount = 13\nrole = moderator\n"
               "[staff]\naccount = 13\ncode_name = Cy\nrole = game_master\n");
    AccountStore store;
    ASSERT_TRUE(store.load(tmp / "accounts", tmp / "staff.cfg"));
    EXPECT_TRUE(fs::is_directory(tmp / "accounts"));
    using E = AccountStore::StaffEntry;
    EXPECT_EQ(store.staff(), (std::map<uint64_t, E>{{7, {3, "Ann"}}, {12, {1, ""}}, {13, {2, "Cy"}}}));
    EXPECT_EQ(store.role_of(7), 3);
    EXPECT_EQ(store.role_of(8), 0);

    // Owner from the web service: never written, and connected soldiers get role 4.
    Soldier& s = store.apply_profile(profile(8, "Own"), 0);
    // The record is already held when the owner becomes known, so the role must be worked out
    // again for it: s sees 4 without a new profile.
    EXPECT_TRUE(store.set_owner(8));
    EXPECT_EQ(s.server_role, 4);
    EXPECT_EQ(store.role_of(0), 0);

    // Naming role 0 removes an entry and writes the file at once; it reads back the same.
    EXPECT_TRUE(store.set_role(12, 0, ""));
    EXPECT_TRUE(store.set_role(5, 2, "Dee"));
    const std::string text = read(tmp / "staff.cfg");
    // rfind from position 0 is a starts-with test. The header ends its lines with a bare line feed
    // and the entries with CR LF. Entries go out by ascending account id, which puts the new 5
    // first.
    EXPECT_EQ(text.rfind("# This server's staff by Quorvane account id (the Owner is the account that registered the "
                         "server)\n# role = admin | game_master | moderator\n[staff]\r\naccount = 5\r\n",
                         0),
              0u)
        << text;
    // No save was called: set_role alone put this on disk. The owner, 8, is absent because his
    // role never goes into the file.
    AccountStore again;
    again.load(tmp / "accounts", tmp / "staff.cfg");
    EXPECT_EQ(again.staff(), (std::map<uint64_t, E>{{5, {2, "Dee"}}, {7, {3, "Ann"}}, {13, {2, "Cy"}}}));
}

TEST(AccountStore, MissingFilesAreCreatedWhenWritten) {
    TempFolder tmp;
    AccountStore store;
    store.load(tmp / "a" / "accounts", tmp / "staff.cfg");
    EXPECT_TRUE(store.staff().empty());
    EXPECT_TRUE(store.reports().empty());
    EXPECT_EQ(store.next_report(), 1u);
    EXPECT_TRUE(store.save());
    EXPECT_FALSE(fs::exists(tmp / "staff.cfg"));  // nothing changed, nothing written
    Soldier& t = store.apply_profile(profile(2, "Tom"), 0);
    store.add_report(nullptr, t, 3, "", 0, 100);
    EXPECT_TRUE(store.set_role(2, 1, "Tom"));
    EXPECT_TRUE(store.save());
    EXPECT_TRUE(fs::exists(tmp / "staff.cfg"));
    // With no reporter, note or match, those lines are left out, while state is written even
    // though it is 0.
    EXPECT_EQ(read(tmp / "a" / "accounts" / "reports.cfg"),
              "# This server's reports (written by the server)\n[report]\r\nid = 1\r\ntarget = 2\r\n"
              "target_name = Tom\r\nreason = 3\r\nstate = 0\r\ntime = 100\r\n");
}

TEST(AccountStore, ReportsRoundTripAndRules) {
    TempFolder tmp;
    // The first two reports have no usable id and are dropped. In the third, reason 9 is brought
    // down to 5 and state -3 up to 0, and the quotes keep the # in the note from starting a
    // comment. File order stays 9, then 5, and the next id is one past the greatest, 10.
    write_text(tmp / "reports.cfg",
               "[report]\ntarget = 1\n"
               "[report]\nid = 0\ntarget = 1\n"
               "[report]\nid = 9\nreporter = 3\nreporter_name = Al\ntarget = 4\ntarget_name = Bo\nreason = 9\nstate = -3\n"
               "time = 1700000000\nnote = \"# not a comment\"\nmatch = 12\n"
               "[report]\nid = 5\ntarget = 4\nreason = 2\nstate = 2\n");
    AccountStore store;
    store.load(tmp.path(), "");
    ASSERT_EQ(store.reports().size(), 2u);
    // This refers into the store's vector, so it must not be used after the add_report below,
    // which may move the elements.
    const Report& r = store.reports()[0];
    EXPECT_EQ(r, (Report{9, 3, 4, "Al", "Bo", 5, 0, 1700000000, "# not a comment", 12}));
    EXPECT_EQ(store.next_report(), 10u);
    EXPECT_TRUE(store.has_open_report(3, 4));
    EXPECT_FALSE(store.has_open_report(0, 4));  // report 5 is dismissed

    Soldier a, b;
    a.id = 3;
    a.code_name = "Al";
    b.id = 6;
    b.code_name = "Cy";
    EXPECT_EQ(store.add_report(&a, b, 1, "hacks", 0, 1700000100).id, 10u);
    // The state is changed behind the store's back; the save still writes it because the report
    // just added has the whole file waiting.
    store.find_report(10)->state = 1;
    EXPECT_TRUE(store.save());
    AccountStore again;
    again.load(tmp.path(), "");
    EXPECT_EQ(again.reports(), store.reports());
    EXPECT_EQ(again.next_report(), 11u);
}

// Ids run from 1 to 2000, which fills the store. Report 2001 pushes out 7, the older of the two
// closed ones, although 1 is older still.
TEST(AccountStore, ReportCapDropsTheOldestClosedFirst) {
    AccountStore store;
    Soldier t;
    t.id = 1;
    for (size_t i = 0; i < AccountStore::kMaxReports; ++i) store.add_report(nullptr, t, 0, "", 0, i);
    store.find_report(7)->state = 2;
    store.find_report(9)->state = 1;
    store.add_report(nullptr, t, 0, "", 0, 0);
    EXPECT_EQ(store.reports().size(), AccountStore::kMaxReports);
    EXPECT_EQ(store.find_report(7), nullptr);
    EXPECT_NE(store.find_report(9), nullptr);
    EXPECT_NE(store.find_report(1), nullptr);
    // Reopening 9 leaves no closed report to give up, so the next one costs the oldest open
    // report. Ids are not reused: the newest is 2002 though only 2000 are held.
    store.find_report(9)->state = 0;
    store.add_report(nullptr, t, 0, "", 0, 0);  // all open: the oldest goes
    EXPECT_EQ(store.find_report(1), nullptr);
    EXPECT_EQ(store.reports().back().id, 2002u);
}

// The name before .cfg must be digits throughout: 0042 is account 42, but 42a is no account,
// though its leading digits would give 42 and overwrite Ann. The extension is matched with case,
// and 44 is left out because its text does not parse.
TEST(AccountStore, FolderListsDigitNamedFilesOnly) {
    TempFolder tmp;
    write_text(tmp / "0042.cfg", "code_name = Ann\n");
    write_text(tmp / "42a.cfg", "code_name = X\n");
    write_text(tmp / "42.cfg.bak", "code_name = Y\n");
    write_text(tmp / "43.CFG", "code_name = Z\n");
    write_text(tmp / "44.cfg", "[broken\n");
    write_text(tmp / "reports.cfg", "");
    AccountStore store;
    store.load(tmp.path(), "");
    EXPECT_EQ(store.records(), (std::map<uint64_t, std::string>{{42, "Ann"}}));
}

TEST(AccountStore, AccountFileRoundTrip) {
    TempFolder tmp;
    AccountStore store;
    store.load(tmp.path(), "");
    Soldier& s = store.apply_profile(profile(31, "Ann"), 0);
    EXPECT_TRUE(store.write_account(s));
    // Fields at their defaults are not written, so an untouched record gives just its name.
    EXPECT_EQ(read(tmp / "31.cfg"),
              "# This server's own data for one Quorvane account (rank, SP and everything universal are Kesl's)\n"
              "code_name = Ann\r\n");

    s.server_muted_until = 1700000600;
    s.global_chat_muted_until = 1700003600;
    s.banned_until = kBanForever;
    // The # checks that the reason is not cut short as a comment when read back.
    s.ban_reason = "aimbot #2";
    s.custom = {{"x:p:rifle", 0, 0}, {"x:p:trooper", 1700086400, 1}};
    s.overrides[1] = "x:p:pistol";
    s.force_override = "x:p:trooper";
    s.parts = {"x:p:hat", "x:p:boots"};
    store.mark_dirty(31);
    EXPECT_TRUE(store.save());
    const std::string text = read(tmp / "31.cfg");
    // Each of the six slots keeps its place by its commas, so an item in slot 1 comes back in slot
    // 1 and not in slot 0.
    EXPECT_NE(text.find("\r\noverrides = ,x:p:pistol,,,,\r\n"), std::string::npos) << text;
    // The permanent ban is stored as a word, so the file does not depend on the number behind
    // kBanForever.
    EXPECT_NE(text.find("\r\nbanned_until = forever\r\n"), std::string::npos) << text;

    Soldier back;
    back.id = 31;
    store.read_account(back);
    EXPECT_EQ(back.server_muted_until, s.server_muted_until);
    EXPECT_EQ(back.global_chat_muted_until, s.global_chat_muted_until);
    EXPECT_EQ(back.banned_until, kBanForever);
    EXPECT_EQ(back.ban_reason, s.ban_reason);
    EXPECT_EQ(back.custom, s.custom);
    EXPECT_EQ(back.overrides, s.overrides);
    EXPECT_EQ(back.force_override, s.force_override);
    EXPECT_EQ(back.parts, s.parts);
}

TEST(AccountStore, AccountFileReadsLeniently) {
    TempFolder tmp;
    AccountStore store;
    store.load(tmp.path(), "");
    // The word forever counts only in lower case; anything else is read as digits, so Forever
    // gives 0 and 1700000000s drops its s. A custom entry needs the x: prefix with something after
    // it and three fields. Empty fields are skipped, so x:p:e||9|1 counts as three and is kept
    // with kind 1, while x:p:d|1|2|3 has four and is dropped. Kind 7 is brought down to 3.
    const struct {
        const char* name;
        const char* file;
        uint64_t banned;
        size_t custom;
        uint8_t last_kind;
    } cases[] = {
        {"forever", "banned_until = forever\n", kBanForever, 0, 0},
        {"Forever is no ban", "banned_until = Forever\n", 0, 0, 0},
        {"digits", "banned_until = 1700000000s\n", 1700000000, 0, 0},
        {"custom without x:", "custom = x:p:a|0|0,p:b|0|0,x:p:c|5|7\n", 0, 2, 3},
        {"custom with wrong field counts", "custom = x:p:a|0,x:|0|0,x:p:d|1|2|3,,x:p:e||9|1\n", 0, 1, 1},
    };
    for (const auto& c : cases) {
        write_text(tmp / "50.cfg", c.file);
        Soldier s;
        s.id = 50;
        store.read_account(s);
        EXPECT_EQ(s.banned_until, c.banned) << c.name;
        ASSERT_EQ(s.custom.size(), c.custom) << c.name;
        if (c.custom) {
            EXPECT_EQ(s.custom.back().kind, c.last_kind) << c.name;
        }
    }
    // A file that does not parse leaves the record as it is.
    write_text(tmp / "50.cfg", "[broken\n");
    Soldier s;
    s.id = 50;
    s.ban_reason = "kept";
    store.read_account(s);
    EXPECT_EQ(s.ban_reason, "kept");
}

TEST(AccountStore, ProfileCodeNamesAreCleaned) {
    TempFolder tmp;
    AccountStore store;
    store.load(tmp.path(), tmp / "staff.cfg");
    Soldier& s = store.apply_profile(profile(3, " Evil\nname = x\r\n[staff]12345678"), 0);
    // Outer spaces and line breaks go, then the name is cut to 15 characters: "Evil" and "name =
    // x" join up and "[staff]" ends after "[st". A line break left in would let a player's name
    // add lines or a section of its own to the files.
    EXPECT_EQ(s.code_name, "Evilname = x[st");
    EXPECT_TRUE(store.set_role(3, 1, s.code_name));
    store.mark_dirty(3);
    EXPECT_TRUE(store.save());
    AccountStore again;
    again.load(tmp.path(), tmp / "staff.cfg");
    EXPECT_EQ(again.records().at(3), s.code_name);
    EXPECT_EQ(again.staff().size(), 1u);
}

TEST(AccountStore, SecondProfileKeepsServerData) {
    TempFolder tmp;
    write_text(tmp / "8.cfg", "code_name = Old\nmuted_until = 500\n");
    AccountStore store;
    store.load(tmp.path(), "");
    // The first profile for an account not yet held also reads its file, which is where the 500
    // comes from.
    Soldier& s = store.apply_profile(profile(8, "Ann"), 0);
    EXPECT_EQ(s.server_muted_until, 500u);
    s.server_muted_until = 900;  // staff muted him meanwhile
    // Reading the file again here would bring back 500 and lose the unsaved mute. The same object
    // is returned, so references held elsewhere stay good.
    Soldier& again = store.apply_profile(profile(8, "Ann"), 0);
    EXPECT_EQ(&again, &s);
    EXPECT_EQ(s.server_muted_until, 900u);
}

TEST(AccountStore, FindByCodeNameHasAFixedOrder) {
    AccountStore store;
    // Three accounts share the name but for case. The records sit in an unordered map, so without
    // the lowest-id rule the answer could change from run to run.
    for (uint64_t id : {9, 5, 3, 12}) store.apply_profile(profile(id, id == 12 ? "Other" : (id == 3 ? "ANN" : "Ann")), 0);
    const struct {
        const char* text;
        uint64_t joined;  // 0: nobody joined
        uint64_t found;
    } cases[] = {{"ann", 0, 3}, {"  Ann ", 0, 3}, {"ann", 9, 9}, {"ann", 5, 5}, {"ann", 12, 3}, {"nobody", 0, 0}};
    for (const auto& c : cases) {
        Soldier* s = store.find_by_code_name(c.text, [&](uint64_t id) { return id == c.joined; });
        EXPECT_EQ(s ? s->id : 0, c.found) << c.text << " " << c.joined;
    }
    // An empty test is allowed and means that nobody is joined.
    EXPECT_EQ(store.find_by_code_name("ann")->id, 3u);
}

TEST(AccountStore, FindForStaffBringsInOfflineAccounts) {
    TempFolder tmp;
    write_text(tmp / "42.cfg", "code_name = Zed\nbanned_until = 99\n");
    write_text(tmp / "7.cfg", "code_name = Ann\n");
    write_text(tmp / "70.cfg", "code_name = ann\n");
    write_text(tmp / "staff.cfg", "[staff]\naccount = 42\nrole = moderator\n");
    AccountStore store;
    store.load(tmp.path(), tmp / "staff.cfg");
    EXPECT_EQ(store.find_for_staff("#0"), nullptr);
    EXPECT_EQ(store.find_for_staff("#41"), nullptr);
    EXPECT_EQ(store.find_for_staff(""), nullptr);
    Soldier* z = store.find_for_staff(" #42 ");
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->code_name, "Zed");
    EXPECT_EQ(z->banned_until, 99u);
    // The role comes from the staff file, not from the account's own file, so bringing the record
    // in has to look it up.
    EXPECT_EQ(z->server_role, 1);
    EXPECT_EQ(store.find_for_staff("zed"), z);
    // Neither 7 nor 70 is in memory, so the names known from the files decide, and there the
    // greatest id wins, the opposite of the rule for records held.
    Soldier* a = store.find_for_staff("ANN");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->id, 70u);  // several files: the greatest id

    // A record in memory under a newer name is not replaced by its file.
    Soldier& live = store.apply_profile(profile(7, "Renamed"), 0);
    live.ban_reason = "unsaved";
    EXPECT_EQ(store.find_for_staff("#7"), &live);
    EXPECT_EQ(live.ban_reason, "unsaved");
}

TEST(AccountStore, ForgetWritesDirtyRecords) {
    TempFolder tmp;
    AccountStore store;
    store.load(tmp.path(), "");
    store.apply_profile(profile(1, "Ann"), 0);
    store.apply_profile(profile(2, "Bo"), 0);
    store.find(2)->server_muted_until = 77;
    store.mark_dirty(2);
    // Marking twice must not queue the record twice, or one save would write the same file again.
    store.mark_dirty(2);
    EXPECT_EQ(store.dirty().size(), 1u);
    EXPECT_EQ(store.forget(1), 1u);
    EXPECT_FALSE(fs::exists(tmp / "1.cfg"));  // untouched data leaves no file
    EXPECT_EQ(store.forget(2), 1u);
    // Here 0 means there was no record left to remove; with a failing disk the same 0 means the
    // record was kept.
    EXPECT_EQ(store.forget(2), 0u);
    EXPECT_TRUE(store.dirty().empty());
    EXPECT_NE(read(tmp / "2.cfg").find("muted_until = 77"), std::string::npos);
}

TEST(AccountStore, CustomItemForAnAbsentAccountIsWrittenAtOnce) {
    TempFolder tmp;
    write_text(tmp / "6.cfg", "code_name = Ann\nmuted_until = 5\ncustom = x:p:a|0|0\n");
    AccountStore store;
    store.load(tmp.path(), "");
    // The file is read, the item added and the whole file written back, without leaving a record
    // in memory. The mute, the earlier item and the name must all survive, since the write
    // replaces the file.
    store.add_custom_item(6, {"x:p:b", 100, 2});
    EXPECT_EQ(store.find(6), nullptr);
    Soldier back;
    back.id = 6;
    store.read_account(back);
    EXPECT_EQ(back.custom, (std::vector<Soldier::CustomItem>{{"x:p:a", 0, 0}, {"x:p:b", 100, 2}}));
    EXPECT_EQ(back.server_muted_until, 5u);
    EXPECT_EQ(eng::cfg::Document().parse(read(tmp / "6.cfg")), true);
    EXPECT_NE(read(tmp / "6.cfg").find("code_name = Ann\r\n"), std::string::npos);

    // A record in memory is only marked.
    store.apply_profile(profile(9, "Bo"), 0);
    // The item waits for the next save like any other change to a held record, so no file exists
    // yet.
    store.add_custom_item(9, {"x:p:c", 0, 0});
    EXPECT_EQ(store.dirty(), std::vector<uint64_t>{9});
    EXPECT_FALSE(fs::exists(tmp / "9.cfg"));
}

TEST(AccountStore, EmptyFolderWritesNothing) {
    TempFolder tmp;
    AccountStore store;
    store.load("", "");
    Soldier& s = store.apply_profile(profile(4, "Ann"), 0);
    s.ban_reason = "x";
    store.mark_dirty(4);
    Soldier t;
    store.add_report(&s, t, 0, "", 0, 0);
    // Having nowhere to write counts as success, not as a failed write; otherwise save would
    // report failure for good.
    EXPECT_TRUE(store.write_account(s));
    EXPECT_TRUE(store.save());
    EXPECT_TRUE(store.set_role(4, 1, "Ann"));
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

// A disk that fails until mended keeps every change pending, and a save after the repair writes it.
TEST(AccountStore, FailingDiskKeepsRecordsDirty) {
    TempFolder tmp;
    AccountStore store;
    store.load(tmp / "accounts", tmp / "staff.cfg");
    bool disk_ok = false;
    std::vector<fs::path> tries;
    // Each attempt is noted before its outcome is known, so tries shows what the store attempted,
    // failed writes included.
    store.set_writer([&](const fs::path& path, std::string_view text) {
        tries.push_back(path.filename());
        return disk_ok && eng::fs::write_atomic(path, text.data(), text.size());
    });
    // The reference stays good while more records are added, because the map holds each soldier
    // through a pointer of its own.
    Soldier& s = store.apply_profile(profile(1, "Ann"), 0);
    s.banned_until = 500;
    store.mark_dirty(1);
    store.apply_profile(profile(2, "Bo"), 0).server_muted_until = 600;
    store.mark_dirty(2);
    store.add_report(nullptr, s, 1, "", 0, 0);
    // set_role writes at once, so the failure shows here. The new role stays in memory and the
    // file stays due, which is how a later save can still write it.
    EXPECT_FALSE(store.set_role(1, 2, "Ann"));
    EXPECT_TRUE(store.staff_changed());

    EXPECT_FALSE(store.save());
    EXPECT_EQ(store.dirty(), (std::vector<uint64_t>{1, 2}));
    EXPECT_TRUE(store.reports_changed());
    EXPECT_TRUE(store.staff_changed());
    // Bo leaves while the disk is down: his record waits for the next save.
    EXPECT_EQ(store.forget(2), 0u);
    // An item for an absent account is held too.
    store.add_custom_item(3, {"x:p:a", 0, 0});
    EXPECT_FALSE(store.save());
    EXPECT_NE(store.find(2), nullptr);
    EXPECT_NE(store.find(3), nullptr);

    disk_ok = true;
    tries.clear();
    EXPECT_TRUE(store.save());
    // Accounts go first, in the order they were marked, then staff, then reports. Each is tried
    // once, however many saves failed before.
    EXPECT_EQ(tries, (std::vector<fs::path>{"1.cfg", "2.cfg", "3.cfg", "staff.cfg", "reports.cfg"}));
    EXPECT_TRUE(store.dirty().empty());
    EXPECT_FALSE(store.reports_changed());
    EXPECT_FALSE(store.staff_changed());
    EXPECT_NE(store.find(1), nullptr);  // still on the server
    EXPECT_EQ(store.find(2), nullptr);  // gone once written
    EXPECT_EQ(store.find(3), nullptr);
    AccountStore again;
    again.load(tmp / "accounts", tmp / "staff.cfg");
    EXPECT_EQ(again.records().size(), 3u);
    EXPECT_EQ(again.reports().size(), 1u);
    EXPECT_EQ(again.role_of(1), 2);
    Soldier bo;
    bo.id = 2;
    again.read_account(bo);
    EXPECT_EQ(bo.server_muted_until, 600u);
    // With nothing pending, a save must not touch the disk at all.
    tries.clear();
    EXPECT_TRUE(store.save());
    EXPECT_TRUE(tries.empty());
}

TEST(AccountStore, AFailingFileIsLoggedOnceUntilItIsWritten) {
    TempFolder tmp;
    eng::log::open((tmp / "game.log").string(), false);
    AccountStore store;
    store.load(tmp / "accounts", "");
    bool disk_ok = false;
    // This writer only gives an answer and makes no files; the case is about the log alone.
    store.set_writer([&](const fs::path&, std::string_view) { return disk_ok; });
    Soldier& s = store.apply_profile(profile(1, "Ann"), 0);
    store.mark_dirty(1);
    store.add_report(nullptr, s, 1, "", 0, 0);
    EXPECT_FALSE(store.save());
    EXPECT_FALSE(store.save());
    disk_ok = true;
    EXPECT_TRUE(store.save());
    // The good save ended the first run of failures, so a new one is logged again.
    disk_ok = false;
    store.mark_dirty(1);
    EXPECT_FALSE(store.save());
    // Closed before it is read, so that the lines are in the file.
    eng::log::close();
    const std::string log = read(tmp / "game.log");
    auto count = [&](std::string_view what) {
        size_t n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
        return n;
    };
    // Three failed saves give two lines for the account: one for the first two together and one
    // after the repair. The reports file has one, since nothing in it changed after the good save
    // and the last save left it alone.
    EXPECT_EQ(count("1.cfg could not be written"), 2u) << log;
    EXPECT_EQ(count("reports.cfg could not be written"), 1u) << log;
}

// The real atomic writer under a path whose parent is a regular file (fails even for root).
TEST(AccountStore, UnwritableFolderOnRealDisk) {
    TempFolder tmp;
    write_text(tmp / "blocker", "");
    AccountStore store;
    store.load(tmp / "blocker" / "accounts", "");
    store.apply_profile(profile(1, "Ann"), 0).ban_reason = "x";
    store.mark_dirty(1);
    EXPECT_FALSE(store.save());
    EXPECT_EQ(store.dirty(), std::vector<uint64_t>{1});
    // Leaving tries the write once more, fails, and so keeps the record as the only copy of the
    // change.
    EXPECT_EQ(store.forget(1), 0u);
    // With the regular file out of the way, the next save has to create both missing folders
    // before it can write the account, and then drops the record of the player who left.
    fs::remove(tmp / "blocker");
    EXPECT_TRUE(store.save());
    EXPECT_EQ(store.find(1), nullptr);
    EXPECT_NE(read(tmp / "blocker" / "accounts" / "1.cfg").find("ban_reason = x"), std::string::npos);
}

}  // namespace
}  // namespace lkvs
