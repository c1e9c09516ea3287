/*
 * Keeps the server's own account data (mutes, bans, items, sales), its staff and its reports in
 * memory and in text files: one file per account, one for staff, one for reports. Changes are
 * noted in memory, and save() turns them into texts; a few methods write at once. write_file()
 * either writes on the spot or hands the text to the file task, whose results come back through
 * poll(). Both ways end in take_result(), which notes failures, lets waiting removals go and drops
 * forgotten records. pending_ holds texts still on their way, so reads see them before an older
 * file. load() sets the paths; an empty one keeps its data in memory only.
 */
#include "Game/Server/Core/accounts.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

#include "Engine/Core/file_task.h"
#include "Engine/Core/files.h"
#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"

namespace lkvs {

namespace fs = std::filesystem;

namespace {

// write_file joins a header straight to the front of the composed text, so its last line has to
// end in a newline or it would run into the first entry.
constexpr std::string_view kStaffHeader =
    "# This server's staff by Quorvane account id (the Owner is the account that registered the server)\n"
    "# role = admin | game_master | moderator\n";
constexpr std::string_view kReportsHeader = "# This server's reports (written by the server)\n";
constexpr std::string_view kAccountHeader =
    "# This server's own data for one Quorvane account (rank, SP and everything universal are Kesl's)\n";

std::string num(uint64_t v) { return std::to_string(v); }

// Appends without looking for the key, so putting the same key twice would leave two entries in
// the section.
void put(eng::cfg::Section& s, std::string_view key, std::string value) {
    s.entries.push_back({std::string(key), std::move(value)});
}

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Reads the leading digits after trimming and stops at the first other character: "12ab" gives 12.
// Empty text, text without leading digits and a number too large for 64 bits all give 0, which
// callers take as "not set" or "no id".
uint64_t read_digits(std::string_view text) {
    text = eng::trim(text);
    uint64_t v = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        uint64_t d = static_cast<uint64_t>(text[i] - '0');
        // Tested before multiplying, since the product itself could wrap. With v =
        // 1844674407370955161, a next digit of 5 gives exactly the largest 64-bit value and
        // passes; a 6 lowers the limit to 1844674407370955160 and is refused.
        if (v > (~uint64_t(0) - d) / 10) return 0;
        v = v * 10 + d;
    }
    return v;
}

// Both ways of writing in write_file go through writer_, so replacing it changes how files are
// written with and without the task.
AccountStore::AccountStore() {
    writer_ = [](const fs::path& path, std::string_view text) {
        return eng::fs::write_atomic(path, text.data(), text.size());
    };
}

// Defined here, where file_task.h is included, because destroying the unique_ptr in files_ needs
// the complete FileTask type.
AccountStore::~AccountStore() = default;

// files_ is the switch between the two modes: while it is null, writes and removals happen inside
// the call that asks for them. A second call keeps the existing task and the work it holds.
void AccountStore::write_in_background() {
    if (!files_) files_ = std::make_unique<eng::fs::FileTask>();
}

// The parsed file, or the text of its write still on its way; nothing when it is missing or does
// not parse.
std::optional<eng::cfg::Document> AccountStore::read_doc(const fs::path& path, bool* existed) const {
    // A text still on its way is newer than the file on disk, so it is read in its place. Reading
    // the disk here would bring back the state before that write.
    const auto p = pending_.find(path);
    std::optional<std::string> text = p != pending_.end() ? p->second.text : eng::fs::read_text(path);
    // Set before parsing, so that a caller can tell a missing file (false) from one that is there
    // but does not parse (true with no document).
    if (existed) *existed = text.has_value();
    if (!text) return std::nullopt;
    eng::cfg::Document doc;
    if (!doc.parse(*text)) return std::nullopt;
    return doc;
}

bool AccountStore::load(const fs::path& folder, const fs::path& staff_path) {
    folder_ = folder;
    staff_path_ = staff_path;
    std::error_code ec;
    if (!folder_.empty()) fs::create_directories(folder_, ec);

    staff_.clear();
    if (!staff_path_.empty()) {
        if (auto doc = read_doc(staff_path_)) {
            for (const eng::cfg::Section* s : doc->find_all("staff")) {
                std::string role = eng::to_lower(eng::trim(s->find("role")));
                // An unknown role gives 0 and the entry is skipped below, as is one without a
                // usable account id. The file can grant 3 at most; the owner's 4 comes from owner_
                // in role_of.
                uint8_t r = role == "moderator" ? 1 : role == "game_master" ? 2 : role == "admin" ? 3 : 0;
                uint64_t id = read_digits(s->find("account"));
                if (r == 0 || id == 0) continue;
                staff_[id] = {r, s->get_string("code_name")};
            }
        }
    }

    reports_.clear();
    next_report_ = 1;
    if (!folder_.empty()) {
        if (auto doc = read_doc(folder_ / kReportsFile)) {
            for (const eng::cfg::Section* s : doc->find_all("report")) {
                int32_t id = s->get_int("id", 0);
                // Ids start at 1, so a missing, zero or negative id drops the whole entry.
                if (id <= 0) continue;
                Report r;
                r.id = static_cast<uint32_t>(id);
                r.reporter = read_digits(s->find("reporter"));
                r.target = read_digits(s->find("target"));
                r.time = read_digits(s->find("time"));
                r.reporter_name = s->get_string("reporter_name");
                r.target_name = s->get_string("target_name");
                r.note = s->get_string("note");
                r.reason = static_cast<uint8_t>(std::clamp(s->get_int("reason", 0), 0, 5));
                r.state = static_cast<uint8_t>(std::clamp(s->get_int("state", 0), 0, 2));
                r.match = static_cast<uint32_t>(std::max(s->get_int("match", 0), 0));
                // New reports continue after the highest id in the file, whatever its order: ids
                // 3, 9 and 4 leave next_report_ at 10.
                next_report_ = std::max(next_report_, r.id + 1);
                reports_.push_back(std::move(r));
            }
        }
    }

    records_.clear();
    if (!folder_.empty()) {
        // The error_code forms report trouble through ec instead of throwing; an error ends the
        // scan and keeps the records found so far.
        for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& p = it->path();
            if (p.extension() != ".cfg") continue;
            std::string stem = p.stem().string();
            // The reports file lies in the same folder, so only a .cfg file with nothing but
            // digits in its stem counts as an account.
            if (!all_digits(stem)) continue;
            // Only the code name is kept here. The rest of the record is read by read_account when
            // the account is needed, so records_ serves as an index of the accounts on file.
            if (auto doc = read_doc(p)) records_[read_digits(stem)] = doc->global().get_string("code_name");
        }
    }
    // u8string() gives UTF-8 on every platform, while string() may convert to a local code page.
    // The bytes are copied over because its characters are a type of their own, which %s cannot
    // take.
    std::u8string where = folder_.u8string();
    eng::log::print(eng::log::info, "Accounts: %zu server staff, %zu reports, %zu soldiers with a record here (%s)",
                    staff_.size(), reports_.size(), records_.size(), std::string(where.begin(), where.end()).c_str());
    return true;
}

fs::path AccountStore::account_path(uint64_t account) const { return folder_ / (num(account) + ".cfg"); }

// Returns whether the text was written or, with the task, only whether it was composed and handed
// over; the real outcome then arrives in take_result during a later poll(). Without the task
// take_result runs before this returns and may destroy the soldier being written, so callers must
// look the record up again afterwards.
bool AccountStore::write_file(const fs::path& path, std::string_view header, const eng::cfg::Document& doc,
                              FileKind kind, uint64_t account) {
    // The number rises with each call, whatever the file, which lets take_result tell an old
    // result from the newest one and lets a removal wait for a given write.
    Written w{path, account, kind, ++next_seq_, false};
    std::string body;
    std::string error;
    if (!doc.write(body, &error)) {
        take_result(w, error);
        return false;
    }
    std::string text = std::string(header) + body;
    if (!files_) {
        w.ok = writer_(path, text);
        take_result(w);
        return w.ok;
    }
    // Keeps a copy for read_doc, as the job below takes the text itself, so this has to come
    // before the move. It also replaces the entry of an earlier write to the same path, whose
    // result then no longer matches by number.
    pending_[path] = {text, w.seq};
    // The job owns copies of the writer, path and text and does not touch the store; only the
    // result callback uses it, when poll() delivers.
    files_->call([writer = writer_, path, text = std::move(text)] { return writer(path, text); },
                 [this, w = std::move(w)](bool ok) mutable {
                     w.ok = ok;
                     take_result(w);
                 });
    return true;
}

void AccountStore::take_result(const Written& w, std::string_view error) {
    if (w.ok) {
        failing_.erase(w.path);
    } else {
        failed_ = true;
        // insert() succeeds only for a path not yet in the set, so a file that keeps failing is
        // logged once, and again only after a write to it has worked in between.
        if (failing_.insert(w.path).second) {
            eng::log::print(eng::log::error, "Accounts: %s could not be written%s%.*s; it is kept for the next save",
                            w.path.string().c_str(), error.empty() ? "" : ": ", int(error.size()), error.data());
        }
    }
    // Comes before the check for a newer text: an older write that worked already satisfies the
    // removals waiting for its number or a lower one. A failed write releases nothing, and its
    // removals wait for a later success.
    if (w.ok && w.kind == FileKind::account) {
        std::erase_if(removals_, [&](const Removal& r) {
            if (r.account != w.account || r.seq > w.seq) return false;
            remove_file(r.path);
            return true;
        });
    }
    // Only the newest text handed over for the file decides what comes next.
    if (const auto p = pending_.find(w.path); p != pending_.end()) {
        // A newer text for this file is still on its way, and its own result will settle the flags
        // and the dropping of the record.
        if (p->second.seq != w.seq) return;
        pending_.erase(p);
    }
    switch (w.kind) {
    case FileKind::account:
        // A record is held until its file has it: a failed write is tried again by the next save.
        if (!w.ok) {
            mark_dirty(w.account);
        } else if (!is_dirty(w.account)) {
            // A record changed since its text was composed is dirty again and must stay, or the
            // change would be lost with it.
            drop_if_gone(w.account);
        }
        break;
    case FileKind::staff:
        if (!w.ok) staff_changed_ = true;
        break;
    case FileKind::reports:
        if (!w.ok) reports_changed_ = true;
        break;
    }
}

void AccountStore::poll() {
    if (files_) files_->deliver();
}

// poll() comes first so that records whose earlier write failed are marked again in time for this
// round. With the task, the result covers the failures delivered by that poll and texts that could
// not be composed, not the writes handed over now.
bool AccountStore::save() {
    failed_ = false;
    poll();
    std::vector<uint64_t> ids;
    // Emptied before the loop because a write can fail at once and mark its record again; that
    // mark has to land in a fresh list for the next save, not in the one being walked.
    ids.swap(dirty_);
    for (uint64_t id : ids) {
        // A write that fails marks it again, for the next save.
        if (Soldier* s = find(id)) write_account(*s);
    }
    if (staff_changed_) write_staff();
    if (reports_changed_ && !folder_.empty()) write_reports();
    return !failed_;
}

// Without the task save() has already written everything in place. With it, the first wait lets
// the writes finish and poll() takes in their results; a write that failed is marked again but not
// retried here.
bool AccountStore::flush() {
    const bool ok = save();
    if (!files_) return ok;
    files_->wait();
    // What failed earlier was handed over again by that save: only the last word counts.
    failed_ = false;
    poll();
    files_->wait();  // the removals those results let go
    return !failed_;
}

// Deletes a file only once the account's own file no longer depends on it. A record with neither
// unsaved changes nor a write on its way is already on disk, so the file goes at once.
void AccountStore::remove_when_written(uint64_t account, fs::path path) {
    uint64_t seq = 0;
    if (account != 0 && !folder_.empty()) {
        if (find(account) && is_dirty(account)) {
            // A lower bound rather than the exact number, since other files may be written first.
            // With next_seq_ at 7 the removal waits for 8; if the account goes out as 10, that
            // releases it, while a write already under way as 6 does not.
            seq = next_seq_ + 1;  // its next write
        } else if (const auto p = pending_.find(account_path(account)); p != pending_.end()) {
            seq = p->second.seq;
        }
    }
    if (seq == 0) return remove_file(path);
    removals_.push_back({account, seq, std::move(path)});
}

void AccountStore::remove_file(const fs::path& path) {
    if (files_) return files_->remove(path);
    std::error_code ignored;  // a file already gone is what was asked for
    fs::remove(path, ignored);
}

bool AccountStore::is_dirty(uint64_t account) const {
    return std::find(dirty_.begin(), dirty_.end(), account) != dirty_.end();
}

bool AccountStore::writing(uint64_t account) const {
    return is_dirty(account) || pending_.count(account_path(account)) != 0;
}

// Keeps dirty_ free of duplicates, so a record changed many times between saves is written once,
// and forget() can clear the mark by erasing a single entry.
void AccountStore::mark_dirty(uint64_t account) {
    if (std::find(dirty_.begin(), dirty_.end(), account) == dirty_.end()) dirty_.push_back(account);
}

const Soldier* AccountStore::find(uint64_t account) const {
    const auto it = soldiers_.find(account);
    return it == soldiers_.end() ? nullptr : it->second.get();
}

// The cast is sound because the records are created as non-const Soldier objects.
Soldier* AccountStore::find(uint64_t account) { return const_cast<Soldier*>(std::as_const(*this).find(account)); }

Soldier* AccountStore::find_by_code_name(std::string_view text, const JoinedTest& joined) {
    text = eng::trim(text);
    Soldier* best = nullptr;
    bool best_joined = false;
    for (auto& [id, s] : soldiers_) {
        if (!eng::iequals(s->code_name, text)) continue;
        bool j = joined && joined(id);
        // A joined soldier beats one who is not, and among equals the lowest id wins, whatever
        // order the map is walked in. If 25 and 40 are away and 90 has joined, 90 is chosen;
        // without a joined test it would be 25.
        if (!best || (j && !best_joined) || (j == best_joined && id < best->id)) {
            best = s.get();
            best_joined = j;
        }
    }
    return best;
}

// Takes "#" and an account id, or a code name. Names are looked up among the soldiers in memory
// first, then among the records on file, and a record found only there is loaded.
Soldier* AccountStore::find_for_staff(std::string_view text, const JoinedTest& joined) {
    text = eng::trim(text);
    uint64_t id = 0;
    if (!text.empty() && text.front() == '#') {
        id = read_digits(text.substr(1));
        if (Soldier* s = find(id)) return id == 0 ? nullptr : s;
        if (!records_.count(id)) return nullptr;
    } else {
        if (Soldier* s = find_by_code_name(text, joined)) return s;
        for (const auto& [rid, name] : records_)
            if (eng::iequals(name, text)) id = rid;  // ascending: the greatest id wins
    }
    if (id == 0) return nullptr;
    // A record already in memory holds newer data than its file.
    if (Soldier* s = find(id)) return s;
    return &bring_in(id);
}

// Replaces whatever soldiers_ holds for the account, so the caller must have found nothing there
// first. The name comes from records_ because read_account does not read it.
Soldier& AccountStore::bring_in(uint64_t account) {
    auto s = std::make_unique<Soldier>();
    s->id = account;
    if (auto it = records_.find(account); it != records_.end()) s->code_name = it->second;
    read_account(*s);
    s->server_role = role_of(account);
    Soldier& out = *s;
    soldiers_[account] = std::move(s);
    return out;
}

Soldier& AccountStore::apply_profile(const eng::json::Value& profile, uint64_t now) {
    uint64_t id = profile.get("id").as_uint();
    Soldier* s = find(id);
    bool fresh = !s;
    if (fresh) {
        auto made = std::make_unique<Soldier>();
        made->id = id;
        s = made.get();
        soldiers_[id] = std::move(made);
    }
    // The account is back, so a forget() still waiting for its write must no longer drop it.
    gone_.erase(id);
    s->read_profile(profile);
    // Code names go into files and other players' screens.
    s->code_name = eng::clean_text(s->code_name, 16);
    // Only for a new record: read_account appends items and parts, so a second reading would
    // double them, and a record already held may have changes its file lacks.
    if (fresh) read_account(*s);
    s->merge_custom(now);
    s->server_role = role_of(id);
    s->apply_overrides(now);
    return *s;
}

// The owner outranks any staff entry for the same account. The test for 0 keeps account 0 from
// matching while owner_ is zero.
uint8_t AccountStore::role_of(uint64_t account) const {
    if (account != 0 && account == owner_) return 4;
    auto it = staff_.find(account);
    return it == staff_.end() ? 0 : it->second.role;
}

bool AccountStore::set_role(uint64_t account, uint8_t role, std::string_view code_name) {
    // Ownership cannot be given here: the owner's role and anything above it remove the entry,
    // just as the player role does.
    if (role == RolePlayer || role >= RoleOwner)
        staff_.erase(account);
    else
        staff_[account] = {role, std::string(code_name)};
    staff_changed_ = true;
    if (Soldier* s = find(account)) s->server_role = role_of(account);
    return write_staff();
}

bool AccountStore::set_owner(uint64_t account) {
    if (account == 0 || account == owner_) return false;
    owner_ = account;
    // All are worked out again, since the former owner falls back to a staff role or none.
    for (auto& [id, s] : soldiers_) s->server_role = role_of(id);
    return true;
}

void AccountStore::drop_if_gone(uint64_t account) {
    if (gone_.erase(account)) soldiers_.erase(account);
}

// Returns 1 when the record has left memory, 0 when it was not held or has to wait for its file.
// In the waiting case it stays in gone_, and take_result drops it after a successful write.
size_t AccountStore::forget(uint64_t account) {
    Soldier* s = find(account);
    if (!s) return 0;
    gone_.insert(account);  // dropped once its file holds it
    if (auto d = std::find(dirty_.begin(), dirty_.end(), account); d != dirty_.end()) {
        // The mark goes before the write, because take_result drops only records that are not
        // dirty.
        dirty_.erase(d);
        write_account(*s);
    }
    // The write may have destroyed the soldier, so s must not be used from here on.
    if (!find(account)) return 1;  // written, and dropped with it
    if (writing(account)) return 0;  // failed (marked again for the next save), or on its way
    drop_if_gone(account);
    return 1;
}

// For a soldier in memory the item waits for the next save. Otherwise the record is loaded, given
// the item and written at once, then held only as long as that write needs.
void AccountStore::add_custom_item(uint64_t account, const Soldier::CustomItem& item, std::string_view sale) {
    if (Soldier* s = find(account)) {
        s->custom.push_back(item);
        if (!sale.empty()) s->note_sale(std::string(sale));
        mark_dirty(account);
        return;
    }
    auto held = std::make_unique<Soldier>();
    held->id = account;
    if (auto it = records_.find(account); it != records_.end()) held->code_name = it->second;
    read_account(*held);
    held->custom.push_back(item);
    if (!sale.empty()) held->note_sale(std::string(sale));
    held->server_role = role_of(account);
    // Written at once, and held until the file has it, so that a failed write keeps the item for
    // the next save.
    Soldier& record = *held;
    soldiers_[account] = std::move(held);
    gone_.insert(account);
    write_account(record);
    // Covers a store without a folder, where write_account writes nothing and no result comes to
    // drop the record. After a successful write on the spot this finds nothing left to do.
    if (!writing(account)) drop_if_gone(account);
}

// Exactly 32 lowercase hex digits; capitals are refused. read_account keeps only sales of this
// form, so one noted in another form would not survive a reload.
bool is_sale_request(std::string_view text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

bool AccountStore::sale_applied(uint64_t account, std::string_view request) {
    // The soldier in memory decides when there is one. Otherwise the file is read into a temporary
    // that never enters soldiers_.
    if (const Soldier* s = find(account)) return s->sale_applied(request);
    Soldier temp;
    temp.id = account;
    read_account(temp);
    return temp.sale_applied(request);
}

bool AccountStore::write_account(const Soldier& s) {
    if (folder_.empty()) return true;
    // Updated before the write, so that find_for_staff knows the current name even while the file
    // is still on its way.
    records_[s.id] = s.code_name;
    eng::cfg::Document doc;
    eng::cfg::Section& sec = doc.sections.emplace_back();
    put(sec, "code_name", s.code_name);
    if (s.server_muted_until) put(sec, "muted_until", num(s.server_muted_until));
    if (s.global_chat_muted_until) put(sec, "global_muted_until", num(s.global_chat_muted_until));
    if (s.banned_until) put(sec, "banned_until", s.banned_until == kBanForever ? "forever" : num(s.banned_until));
    if (!s.ban_reason.empty()) put(sec, "ban_reason", s.ban_reason);
    if (!s.custom.empty()) {
        std::string v;
        for (const Soldier::CustomItem& c : s.custom) {
            if (!v.empty()) v += ",";
            v += c.key + "|" + num(c.expiry) + "|" + num(c.kind);
        }
        put(sec, "custom", v);
        // Apart from "custom", whose three fields older servers read strictly.
        std::string paid;
        for (const Soldier::CustomItem& c : s.custom) {
            if (c.paid != 0) paid += (paid.empty() ? "" : ",") + c.key + "|" + num(c.paid);
        }
        if (!paid.empty()) put(sec, "paid", paid);
    }
    if (std::any_of(s.overrides.begin(), s.overrides.end(), [](const std::string& k) { return !k.empty(); })) {
        // Stored by position, so empty slots keep their commas: only the second slot set to "a"
        // gives ",a,,,,".
        std::string v = s.overrides[0];
        for (size_t i = 1; i < 6; ++i) v += "," + s.overrides[i];
        put(sec, "overrides", v);
    }
    if (!s.force_override.empty()) put(sec, "force", s.force_override);
    if (!s.parts.empty()) {
        std::string v;
        for (const std::string& p : s.parts) v += (v.empty() ? "" : ",") + p;
        put(sec, "parts", v);
    }
    if (!s.sales.empty()) {
        std::string v;
        for (const std::string& r : s.sales) v += (v.empty() ? "" : ",") + r;
        put(sec, "sales", v);
    }
    return write_file(account_path(s.id), kAccountHeader, doc, FileKind::account, s.id);
}

void AccountStore::read_account(Soldier& s) {
    if (folder_.empty()) return;
    bool existed = false;
    auto doc = read_doc(account_path(s.id), &existed);
    if (!doc) {
        if (existed)
            eng::log::print(eng::log::error, "Accounts: %llu.cfg could not be read; it is left as it is",
                            static_cast<unsigned long long>(s.id));
        return;
    }
    const eng::cfg::Section& g = doc->global();
    s.server_muted_until = read_digits(g.find("muted_until"));
    s.global_chat_muted_until = read_digits(g.find("global_muted_until"));
    std::string_view ban = g.find("banned_until");
    s.banned_until = ban == "forever" ? kBanForever : read_digits(ban);
    s.ban_reason = g.get_string("ban_reason");
    for (std::string_view piece : eng::split(g.find("custom"), ',', true)) {
        std::vector<std::string_view> f = eng::split(piece, '|', true);
        // An item needs three fields and a key with something after "x:"; others are skipped. The
        // kind is capped at 3, so "x:hat|0|9" becomes kind 3 with expiry 0.
        if (f.size() != 3 || f[0].size() < 3 || f[0].substr(0, 2) != "x:") continue;
        s.custom.push_back({std::string(f[0]), read_digits(f[1]),
                            static_cast<uint8_t>(std::min<uint64_t>(read_digits(f[2]), 3))});
    }
    for (std::string_view piece : eng::split(g.find("paid"), ',', true)) {
        std::vector<std::string_view> f = eng::split(piece, '|', true);
        if (f.size() != 2) continue;
        // Matches by key and takes the first item without an amount, so duplicates fill in order:
        // two items "x:a" saved as "x:a|50,x:a|70" get 50 and 70 back.
        const auto item = std::find_if(s.custom.begin(), s.custom.end(), [&](const Soldier::CustomItem& c) {
            return c.paid == 0 && c.key == f[0];
        });
        if (item != s.custom.end()) item->paid = uint32_t(std::min<uint64_t>(read_digits(f[1]), UINT32_MAX));
    }
    if (g.has("overrides")) {
        std::vector<std::string_view> f = eng::split(g.find("overrides"), ',');
        for (size_t i = 0; i < 6; ++i) s.overrides[i] = i < f.size() ? std::string(eng::trim(f[i])) : std::string();
    }
    s.force_override = g.get_string("force");
    for (std::string_view piece : eng::split(g.find("parts"), ',', true)) s.parts.emplace_back(piece);
    for (std::string_view piece : eng::split(g.find("sales"), ',', true)) {
        piece = eng::trim(piece);
        if (is_sale_request(piece)) s.note_sale(std::string(piece));
    }
}

bool AccountStore::write_staff() {
    // Cleared before write_file, which can fail on the spot and set it again through take_result;
    // clearing it afterwards would lose that retry.
    staff_changed_ = false;
    if (staff_path_.empty()) return true;
    eng::cfg::Document doc;
    for (const auto& [id, e] : staff_) {
        eng::cfg::Section& s = doc.sections.emplace_back();
        s.name = "staff";
        put(s, "account", num(id));
        put(s, "code_name", e.code_name);
        put(s, "role", e.role == RoleServerAdmin ? "admin" : e.role == RoleGameMaster ? "game_master" : "moderator");
    }
    // A failed write sets the flag again, for the next save.
    return write_file(staff_path_, kStaffHeader, doc, FileKind::staff);
}

bool AccountStore::write_reports() {
    eng::cfg::Document doc;
    for (const Report& r : reports_) {
        eng::cfg::Section& s = doc.sections.emplace_back();
        s.name = "report";
        put(s, "id", num(r.id));
        // A report without a reporter leaves both keys out, and load() reads the missing id back
        // as 0.
        if (r.reporter != 0) {
            put(s, "reporter", num(r.reporter));
            put(s, "reporter_name", r.reporter_name);
        }
        put(s, "target", num(r.target));
        put(s, "target_name", r.target_name);
        put(s, "reason", num(r.reason));
        put(s, "state", num(r.state));
        put(s, "time", num(r.time));
        if (!r.note.empty()) put(s, "note", r.note);
        if (r.match != 0) put(s, "match", num(r.match));
    }
    reports_changed_ = false;  // a failed write sets it again, for the next save
    return write_file(folder_ / kReportsFile, kReportsHeader, doc, FileKind::reports);
}

// Adds the report in memory and leaves the writing to the next save. The returned reference holds
// only until reports_ changes again.
const Report& AccountStore::add_report(const Soldier* reporter, const Soldier& target, uint8_t reason, std::string note,
                                       uint32_t match, uint64_t now) {
    Report r;
    r.id = next_report_++;
    if (reporter) {
        r.reporter = reporter->id;
        r.reporter_name = reporter->code_name;
    }
    r.target = target.id;
    r.target_name = target.code_name;
    r.reason = reason;
    r.time = now;
    r.note = std::move(note);
    r.match = match;
    reports_.push_back(std::move(r));
    while (reports_.size() > kMaxReports) {
        // Over the limit, the earliest closed report goes first, and the oldest open one only when
        // none is closed. The new report stands last, so it is the last to be considered.
        auto closed = std::find_if(reports_.begin(), reports_.end(), [](const Report& x) { return x.state != 0; });
        reports_.erase(closed != reports_.end() ? closed : reports_.begin());
    }
    reports_changed_ = true;
    return reports_.back();
}

// A change made through the returned pointer does not set reports_changed_, so on its own it would
// not be saved.
Report* AccountStore::find_report(uint32_t id) {
    for (Report& r : reports_)
        if (r.id == id) return &r;
    return nullptr;
}

bool AccountStore::has_open_report(uint64_t reporter, uint64_t target) const {
    return std::any_of(reports_.begin(), reports_.end(),
                       [&](const Report& r) { return r.reporter == reporter && r.target == target && r.state == 0; });
}

}  // namespace lkvs
