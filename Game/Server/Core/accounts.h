#pragma once
// This server's own store: its staff, the reports filed here, and one small file per account with
// this server's mutes, ban, own items and pack loadout choices. Server thread only; wall time
// (seconds since 1970) comes from the caller. Files are written at once, or, once the server
// runs on its own thread, by a task of their own so that no tick waits for the disk.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Engine/Core/cfg.h"
#include "Engine/Core/json.h"
#include "Game/Server/Match/soldiers.h"

namespace eng::fs {
class FileTask;
}

namespace lkvs {

struct Report {
    uint32_t id = 0;
    uint64_t reporter = 0;  // 0: filed by the server itself
    uint64_t target = 0;
    std::string reporter_name;
    std::string target_name;
    uint8_t reason = 0;  // 0..5
    uint8_t state = 0;   // 0 open, 1 actioned, 2 dismissed
    uint64_t time = 0;
    std::string note;
    uint32_t match = 0;
    bool operator==(const Report&) const = default;
};

// The leading ASCII digits of the trimmed text as an unsigned 64-bit number; 0 when there are
// none or they overflow.
uint64_t read_digits(std::string_view text);
// A sale's request id: 32 lower-case hex digits.
bool is_sale_request(std::string_view text);

class AccountStore {
public:
    struct StaffEntry {
        uint8_t role = RolePlayer;  // 1 Moderator, 2 Game Master, 3 Server Admin
        std::string code_name;
        bool operator==(const StaffEntry&) const = default;
    };
    // Writes a whole file; eng::fs::write_atomic unless a test sets another.
    using Writer = std::function<bool(const std::filesystem::path&, std::string_view)>;
    // Whether an account's player is joined on the server.
    using JoinedTest = std::function<bool(uint64_t account)>;

    static constexpr size_t kMaxReports = 2000;
    static constexpr const char* kReportsFile = "reports.cfg";

    AccountStore();
    ~AccountStore();
    AccountStore(const AccountStore&) = delete;
    AccountStore& operator=(const AccountStore&) = delete;

    bool load(const std::filesystem::path& folder, const std::filesystem::path& staff_path);
    // Writes what changed; true when every write succeeded. What failed stays pending for the
    // next save. In the background: hands the texts over, and is false when a write handed over
    // earlier came back failed.
    bool save();
    // From now on whole files are written by a task of their own: the text is made here, the
    // writer (with its flush to disk) runs there, and results come back at the next poll or save.
    // Reads see a text handed over before the disk has it.
    void write_in_background();
    // Takes the results of the writes the task finished; never waits.
    void poll();
    // A save that waits for every write handed over: true when the files hold everything.
    bool flush();
    // Removes the file once the account's own file holds the record as it is now, at once when
    // nothing of it waits to be written: a sale's journal entry goes only after the sale is kept.
    void remove_when_written(uint64_t account, std::filesystem::path path);
    void mark_dirty(uint64_t account);

    Soldier* find(uint64_t account);
    const Soldier* find(uint64_t account) const;
    // The record whose code name equals the trimmed text, letters without case: a joined one
    // first, then the lowest account id.
    Soldier* find_by_code_name(std::string_view text, const JoinedTest& joined = {});
    // "#<id>" or a code name; brings an offline account with a file here into memory.
    Soldier* find_for_staff(std::string_view text, const JoinedTest& joined = {});
    // Creates or refreshes the record of the profile's account; now decides which own items count.
    Soldier& apply_profile(const eng::json::Value& profile, uint64_t now);

    uint8_t role_of(uint64_t account) const;
    bool set_role(uint64_t account, uint8_t role, std::string_view code_name);
    // Takes the owner named by the web service; true when it changed (roles were worked out again).
    bool set_owner(uint64_t account);
    uint64_t owner() const { return owner_; }
    // The player's connection ended: writes a dirty record, then drops it. Returns the records
    // removed (0 or 1); a record whose write failed, or is still on its way, stays until a write
    // of it succeeds.
    size_t forget(uint64_t account);
    // Adds the item in memory, or straight to the file of an account not held; a sale's request id
    // goes into the same write.
    void add_custom_item(uint64_t account, const Soldier::CustomItem& item, std::string_view sale = {});
    // Whether the sale was already applied to the account, held or only on file.
    bool sale_applied(uint64_t account, std::string_view request);

    bool write_account(const Soldier& soldier);
    void read_account(Soldier& soldier);
    bool write_staff();

    const Report& add_report(const Soldier* reporter, const Soldier& target, uint8_t reason, std::string note,
                             uint32_t match, uint64_t now);
    Report* find_report(uint32_t id);
    bool has_open_report(uint64_t reporter, uint64_t target) const;
    void set_reports_changed() { reports_changed_ = true; }

    void set_writer(Writer writer) { writer_ = std::move(writer); }

    const std::filesystem::path& folder() const { return folder_; }
    const std::filesystem::path& staff_path() const { return staff_path_; }
    const std::unordered_map<uint64_t, std::unique_ptr<Soldier>>& soldiers() const { return soldiers_; }
    const std::map<uint64_t, std::string>& records() const { return records_; }
    const std::vector<uint64_t>& dirty() const { return dirty_; }
    const std::map<uint64_t, StaffEntry>& staff() const { return staff_; }
    const std::vector<Report>& reports() const { return reports_; }
    uint32_t next_report() const { return next_report_; }
    bool reports_changed() const { return reports_changed_; }
    bool staff_changed() const { return staff_changed_; }

private:
    enum class FileKind : uint8_t { account, staff, reports };
    // One write's outcome, made where the writer ran.
    struct Written {
        std::filesystem::path path;
        uint64_t account = 0;
        FileKind kind = FileKind::account;
        uint64_t seq = 0;
        bool ok = false;
    };
    // A file whose write waits for a result: the newest text handed over.
    struct Pending {
        std::string text;
        uint64_t seq = 0;
    };
    // A file removed once a write of the account numbered seq or later succeeds.
    struct Removal {
        uint64_t account = 0;
        uint64_t seq = 0;
        std::filesystem::path path;
    };

    std::filesystem::path account_path(uint64_t account) const;
    bool write_file(const std::filesystem::path& path, std::string_view header, const eng::cfg::Document& doc,
                    FileKind kind, uint64_t account = 0);
    void take_result(const Written& w, std::string_view error = {});
    std::optional<eng::cfg::Document> read_doc(const std::filesystem::path& path, bool* existed = nullptr) const;
    bool write_reports();
    Soldier& bring_in(uint64_t account);
    void drop_if_gone(uint64_t account);
    bool is_dirty(uint64_t account) const;
    // Dirty, or a write of its file not yet known to have landed.
    bool writing(uint64_t account) const;
    void remove_file(const std::filesystem::path& path);

    std::filesystem::path folder_;
    std::filesystem::path staff_path_;
    std::unordered_map<uint64_t, std::unique_ptr<Soldier>> soldiers_;
    std::map<uint64_t, std::string> records_;
    std::vector<uint64_t> dirty_;
    std::map<uint64_t, StaffEntry> staff_;
    uint64_t owner_ = 0;
    std::vector<Report> reports_;
    uint32_t next_report_ = 1;
    bool reports_changed_ = false;
    bool staff_changed_ = false;

    Writer writer_;
    // Records kept only because their last write failed: dropped once a save writes them.
    std::set<uint64_t> gone_;
    // Files whose last write failed, so each failure is logged once until it succeeds.
    std::set<std::filesystem::path> failing_;
    bool failed_ = false;  // since the save began

    uint64_t next_seq_ = 0;
    std::map<std::filesystem::path, Pending> pending_;
    std::vector<Removal> removals_;
    // Last, so that it finishes its jobs while everything they touch is still here.
    std::unique_ptr<eng::fs::FileTask> files_;
};

}  // namespace lkvs
