// The account store with its writes on a task of their own: the server thread hands texts over
// and never waits, reads see what is on its way, and failures come back to be written again.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "Engine/Core/files.h"
#include "Game/Server/Core/accounts.h"
#include "Game/Server/Core/server_test_support.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkvs::testing {
namespace {

namespace fs = std::filesystem;
using kv1::data::fixtures::TempFolder;

std::string read(const fs::path& path) { return eng::fs::read_text(path).value_or("<missing>"); }
bool holds(const fs::path& path, std::string_view text) { return read(path).find(text) != std::string::npos; }

Value profile(uint64_t id, std::string_view name) {
    Value v = Value::object();
    v["id"] = static_cast<unsigned long long>(id);
    v["code_name"] = std::string(name);
    return v;
}

// A disk the test opens and breaks: every write waits until it is open, then fails while broken.
struct Disk {
    std::atomic<bool> opened{false};
    std::atomic<bool> broken{false};

    AccountStore::Writer writer() {
        return [this](const fs::path& path, std::string_view text) {
            while (!opened.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return !broken.load() && eng::fs::write_atomic(path, text.data(), text.size());
        };
    }
    void open() { opened = true; }
};

// Opens the disk before the store goes, so that a failed check never leaves its task waiting.
struct OpenAtEnd {
    Disk& disk;
    ~OpenAtEnd() { disk.open(); }
};

// While the disk holds every write back, a save and a leaving player return at once, and every
// read of the account sees the text on its way; the files get it once the disk moves.
TEST(AccountsInBackground, ReadsSeeTheTextOnItsWay) {
    TempFolder tmp;
    Disk disk;
    AccountStore store;
    store.load(tmp.path(), "");
    store.set_writer(disk.writer());
    store.write_in_background();
    OpenAtEnd guard{disk};

    Soldier& ann = store.apply_profile(profile(1, "Ann"), 0);
    ann.ban_reason = "held";
    ann.note_sale("0123456789abcdef0123456789abcdef");
    store.mark_dirty(1);
    EXPECT_TRUE(store.save());  // handed over: the disk has not moved
    EXPECT_TRUE(store.dirty().empty());
    EXPECT_FALSE(fs::exists(tmp / "1.cfg"));

    Soldier back;
    back.id = 1;
    store.read_account(back);
    EXPECT_EQ(back.ban_reason, "held");

    // Leaving: kept until its file has it, and what staff find is the newest record.
    store.find(1)->server_muted_until = 99;
    store.mark_dirty(1);
    EXPECT_EQ(store.forget(1), 0u);
    ASSERT_NE(store.find_for_staff("#1"), nullptr);
    EXPECT_EQ(store.find_for_staff("#1")->server_muted_until, 99u);
    EXPECT_TRUE(store.sale_applied(1, "0123456789abcdef0123456789abcdef"));

    // An item for the player who left goes to the record held for him.
    store.add_custom_item(1, {"x:p:a", 0, 0});
    store.poll();  // nothing has come back yet
    EXPECT_NE(store.find(1), nullptr);

    disk.open();
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(store.find(1), nullptr);  // written, so dropped
    EXPECT_TRUE(holds(tmp / "1.cfg", "ban_reason = held"));
    EXPECT_TRUE(holds(tmp / "1.cfg", "muted_until = 99"));
    EXPECT_TRUE(holds(tmp / "1.cfg", "custom = x:p:a|0|0"));
    Soldier again;
    again.id = 1;
    store.read_account(again);
    EXPECT_EQ(again.server_muted_until, 99u);
}

// A write that fails comes back: the record is dirty again and held, the staff and reports files
// are due again, and the next save writes them all.
TEST(AccountsInBackground, AFailedWriteIsWrittenByTheNextSave) {
    TempFolder tmp;
    Disk disk;
    disk.open();
    disk.broken = true;
    AccountStore store;
    store.load(tmp / "accounts", tmp / "staff.cfg");
    store.set_writer(disk.writer());
    store.write_in_background();

    Soldier& ann = store.apply_profile(profile(1, "Ann"), 0);
    ann.ban_reason = "x";
    store.mark_dirty(1);
    store.apply_profile(profile(2, "Bo"), 0).server_muted_until = 5;
    store.mark_dirty(2);
    store.add_report(nullptr, ann, 1, "", 0, 0);
    EXPECT_TRUE(store.set_role(1, 2, "Ann"));  // handed over; its failure comes back later
    EXPECT_EQ(store.forget(2), 0u);
    EXPECT_FALSE(store.flush());
    // In the order their failures came back, which depends on how far the task got before the save.
    std::vector<uint64_t> dirty = store.dirty();
    std::sort(dirty.begin(), dirty.end());
    EXPECT_EQ(dirty, (std::vector<uint64_t>{1, 2}));
    EXPECT_TRUE(store.staff_changed());
    EXPECT_TRUE(store.reports_changed());
    EXPECT_NE(store.find(2), nullptr);  // left, but his change is not on disk

    disk.broken = false;
    EXPECT_TRUE(store.save());
    EXPECT_TRUE(store.dirty().empty());
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(store.find(2), nullptr);
    EXPECT_NE(store.find(1), nullptr);
    EXPECT_TRUE(holds(tmp / "accounts" / "1.cfg", "ban_reason = x"));
    EXPECT_TRUE(holds(tmp / "accounts" / "2.cfg", "muted_until = 5"));
    EXPECT_TRUE(holds(tmp / "staff.cfg", "game_master"));
    EXPECT_TRUE(fs::exists(tmp / "accounts" / "reports.cfg"));
}

// A file waiting on an account's write goes only after a write with the account as it was then
// succeeds: not before, and not after a failed one.
TEST(AccountsInBackground, ARemovalWaitsForTheAccountsWrite) {
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "background" : "at once");
        TempFolder tmp;
        Disk disk;
        disk.open();
        disk.broken = true;
        AccountStore store;
        store.load(tmp / "accounts", "");
        store.set_writer(disk.writer());
        if (background) store.write_in_background();
        const fs::path journal = tmp / "sale.json";
        const fs::path other = tmp / "other.json";
        ASSERT_TRUE(eng::fs::write_atomic(journal, "{}", 2));
        ASSERT_TRUE(eng::fs::write_atomic(other, "{}", 2));

        store.apply_profile(profile(1, "Ann"), 0).ban_reason = "x";
        store.mark_dirty(1);
        store.remove_when_written(1, journal);
        store.remove_when_written(0, other);  // nothing to wait for
        EXPECT_FALSE(store.flush());
        EXPECT_TRUE(fs::exists(journal));
        EXPECT_FALSE(fs::exists(other));

        disk.broken = false;
        EXPECT_TRUE(store.flush());
        EXPECT_FALSE(fs::exists(journal));
        EXPECT_TRUE(holds(tmp / "accounts" / "1.cfg", "ban_reason = x"));
    }
}

// The server on its own thread: a stop waits for every write handed over, and says whether the
// files hold everything.
class AccountsInBackgroundServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { install_ticket_key(); }
    static void TearDownTestSuite() { drop_ticket_key(); }
};

// The server keeping its files in the background: the tick that runs the upkeep hands the
// account over while the disk holds every write back; the stop waits for the disk and says
// whether the files hold everything.
TEST_F(AccountsInBackgroundServer, TheTickDoesNotWaitButTheStopDoes) {
    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "broken disk" : "good disk");
        Disk disk;
        disk.broken = broken;
        Harness h;
        OpenAtEnd guard{disk};
        h.start();
        h.join(3, 42, "Rook");
        AccountStore& store = test_access(*h.server).accounts();
        store.set_writer(disk.writer());
        h.server->keep_files_in_background();
        store.find(42)->ban_reason = "late";
        store.mark_dirty(42);
        h.tick(Server::kUpkeepPeriod + 1);
        EXPECT_TRUE(store.dirty().empty());
        EXPECT_FALSE(fs::exists(h.folder / "accounts" / "42.cfg"));

        std::thread opener([&disk] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            disk.open();
        });
        h.server->stop();
        opener.join();
        EXPECT_EQ(h.server->saved_at_stop(), !broken);
        EXPECT_EQ(holds(h.folder / "accounts" / "42.cfg", "ban_reason = late"), !broken);
    }
}

}  // namespace
}  // namespace lkvs::testing
