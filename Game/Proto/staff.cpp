#include "Game/Proto/staff.h"

#include <iterator>

#include "Engine/Core/log.h"

namespace lkv::proto {

const char* account_field_name(uint8_t field) {
    static const char* const names[] = {
        "code_name", "sp", "xp", "rank", "grant_weapon", "revoke_weapon", "grant_force",
        "revoke_force", "grant_item", "revoke_item", "clear_loadout", "grant_box", "coins",
        "durability",
    };
    return field < std::size(names) ? names[field] : "?";
}

void write(Writer& w, const ReportPlayer& m) {
    w.u32(m.target);
    w.string(m.target_name, ReportPlayer::kTargetName);
    w.u8(m.reason);
    w.string(m.note, ReportPlayer::kNote);
}

void read(Reader& r, ReportPlayer& m) {
    m.target = r.u32();
    r.read_string(m.target_name, ReportPlayer::kTargetName);
    m.reason = r.u8();
    r.read_string(m.note, ReportPlayer::kNote);
}

void write(Writer& w, const CallVote& m) { w.u32(m.target); }
void read(Reader& r, CallVote& m) { m.target = r.u32(); }
void write(Writer& w, const CastVote& m) { w.u8(m.yes); }
void read(Reader& r, CastVote& m) { m.yes = r.u8(); }
void write(Writer& w, const StaffListReports& m) { w.u8(m.open_only); }
void read(Reader& r, StaffListReports& m) { m.open_only = r.u8(); }

void write(Writer& w, const StaffResolveReport& m) {
    w.u32(m.report);
    w.u8(m.action);
}

void read(Reader& r, StaffResolveReport& m) {
    m.report = r.u32();
    m.action = r.u8();
}

void write(Writer& w, const StaffAction& m) {
    w.string(m.target, StaffAction::kTarget);
    w.u8(m.action);
    w.i32(m.value);
    w.u8(m.role);
    w.string(m.reason, StaffAction::kReason);
}

void read(Reader& r, StaffAction& m) {
    r.read_string(m.target, StaffAction::kTarget);
    m.action = r.u8();
    m.value = r.i32();
    m.role = r.u8();
    r.read_string(m.reason, StaffAction::kReason);
    if (m.action > StaffAction::GlobalChatUnmute || m.value < 0) r.reject();
}

void write(Writer& w, const StaffFindAccount& m) { w.string(m.query, StaffFindAccount::kQuery); }
void read(Reader& r, StaffFindAccount& m) { r.read_string(m.query, StaffFindAccount::kQuery); }

void write(Writer& w, const StaffEditAccount& m) {
    w.string(m.target, StaffEditAccount::kTarget);
    w.u8(m.field);
    w.i32(m.value);
    w.string(m.text, StaffEditAccount::kText);
}

void read(Reader& r, StaffEditAccount& m) {
    r.read_string(m.target, StaffEditAccount::kTarget);
    m.field = r.u8();
    m.value = r.i32();
    r.read_string(m.text, StaffEditAccount::kText);
    if (m.value < 0) r.reject();
}

void write(Writer&, const StaffListRecordings&) {}
void read(Reader&, StaffListRecordings&) {}
void write(Writer& w, const StaffRequestReplay& m) { w.u32(m.match); }
void read(Reader& r, StaffRequestReplay& m) { m.match = r.u32(); }

void write(Writer& w, const StaffResult& m) {
    w.u8(m.ok);
    w.string(m.text, StaffResult::kText);
}

void read(Reader& r, StaffResult& m) {
    m.ok = r.u8();
    r.read_string(m.text, StaffResult::kText);
}

void write(Writer& w, const StaffReport& m) {
    w.u32(m.id);
    w.string(m.reporter, StaffReport::kReporter);
    w.string(m.target, StaffReport::kTarget);
    w.string(m.target_name, StaffReport::kTargetName);
    w.u8(m.reason);
    w.u8(m.state);
    w.u64(m.time);
    w.string(m.note, StaffReport::kNote);
    w.u32(m.match);
}

void read(Reader& r, StaffReport& m) {
    m.id = r.u32();
    r.read_string(m.reporter, StaffReport::kReporter);
    r.read_string(m.target, StaffReport::kTarget);
    r.read_string(m.target_name, StaffReport::kTargetName);
    m.reason = r.u8();
    m.state = r.u8();
    m.time = r.u64();
    r.read_string(m.note, StaffReport::kNote);
    m.match = r.u32();
}

namespace {

constexpr size_t kStaffReportMinBytes = 4 + 1 + 1 + 1 + 1 + 1 + 8 + 1 + 4;
constexpr size_t kReplayEntryMinBytes = 4 + 8 + 1 + 1 + 2 + 1 + 4 + 1 + 1;
constexpr size_t kStaffRecordingMinBytes = 4 + 8 + 1 + 1 + 2 + 1 + 4 + 2 + 1 + 1;

// Writes as many leading items as fit one reliable message after what the writer holds.
template <class T>
void write_within_message(Writer& w, const std::vector<T>& items, size_t cap, const char* what) {
    const ListPieces pieces = make_pieces(items, cap, [](Writer& w, const T& item) { write(w, item); });
    const size_t used = w.bytes().size();
    const size_t n = pieces.fitting(used < kMaxReliableMessage ? kMaxReliableMessage - used : 0);
    if (n < pieces.count()) {
        eng::log::print(eng::log::warn, "Server: %zu %s do not fit one message; sent the first %zu",
                        pieces.count(), what, n);
    }
    pieces.write(w, n);
}

}  // namespace

void write(Writer& w, const StaffReportList& m) {
    write_within_message(w, m.reports, StaffReportList::kReports, "staff report lines");
}

void read(Reader& r, StaffReportList& m) {
    r.read_list(m.reports, StaffReportList::kReports, kStaffReportMinBytes,
                [](Reader& r, StaffReport& s) { read(r, s); });
}

void write(Writer& w, const StaffAccountCard& m) {
    w.string(m.account, StaffAccountCard::kAccount);
    w.string(m.code_name, StaffAccountCard::kCodeName);
    w.string(m.clan, StaffAccountCard::kClan);
    w.u8(m.role);
    for (int32_t v : {m.xp, m.sp, m.kills, m.deaths, m.wins, m.losses, m.matches}) w.i32(v);
    w.u64(0);
    w.u64(m.muted_until);
    w.u64(m.banned_until);
    w.string(m.ban_reason, StaffAccountCard::kBanReason);
    w.flag(m.online);
    w.u16(m.weapons);
    w.u16(m.forces);
    w.u16(m.items);
    w.u64(m.global_chat_muted_until);
}

void read(Reader& r, StaffAccountCard& m) {
    r.read_string(m.account, StaffAccountCard::kAccount);
    r.read_string(m.code_name, StaffAccountCard::kCodeName);
    r.read_string(m.clan, StaffAccountCard::kClan);
    m.role = r.u8();
    for (int32_t* v : {&m.xp, &m.sp, &m.kills, &m.deaths, &m.wins, &m.losses, &m.matches}) *v = r.i32();
    (void)r.u64();
    m.muted_until = r.u64();
    m.banned_until = r.u64();
    r.read_string(m.ban_reason, StaffAccountCard::kBanReason);
    m.online = r.flag();
    m.weapons = r.u16();
    m.forces = r.u16();
    m.items = r.u16();
    m.global_chat_muted_until = r.u64();
}

void write(Writer& w, const ReplayEntry& m) {
    w.u32(m.match);
    w.u64(m.started);
    w.string(m.map, ReplayEntry::kMap);
    w.u8(m.mode);
    w.u16(m.seconds);
    w.u8(m.players);
    w.i32(m.bytes);
    w.u8(m.team);
    w.u8(m.outcome);
}

void read(Reader& r, ReplayEntry& m) {
    m.match = r.u32();
    m.started = r.u64();
    r.read_string(m.map, ReplayEntry::kMap);
    m.mode = r.u8();
    m.seconds = r.u16();
    m.players = r.u8();
    m.bytes = r.i32();
    m.team = r.u8();
    m.outcome = r.u8();
}

void write(Writer& w, const StaffRecording& m) {
    w.u32(m.match);
    w.u64(m.started);
    w.string(m.map, StaffRecording::kMap);
    w.u8(m.mode);
    w.u16(m.seconds);
    w.u8(m.players);
    w.i32(m.bytes);
    w.u16(m.reports);
    w.flag(m.live);
    w.string(m.names, StaffRecording::kNames);
}

void read(Reader& r, StaffRecording& m) {
    m.match = r.u32();
    m.started = r.u64();
    r.read_string(m.map, StaffRecording::kMap);
    m.mode = r.u8();
    m.seconds = r.u16();
    m.players = r.u8();
    m.bytes = r.i32();
    m.reports = r.u16();
    m.live = r.flag();
    r.read_string(m.names, StaffRecording::kNames);
}

void write(Writer& w, const StaffRecordingList& m) {
    write_within_message(w, m.recordings, StaffRecordingList::kRecordings, "staff recording lines");
}

void read(Reader& r, StaffRecordingList& m) {
    r.read_list(m.recordings, StaffRecordingList::kRecordings, kStaffRecordingMinBytes,
                [](Reader& r, StaffRecording& s) { read(r, s); });
}

void write(Writer& w, const ReplayChunk& m) {
    w.u32(m.match);
    w.u32(m.total);
    w.u32(m.offset);
    w.bytes(m.bytes, ReplayChunk::kBytes);
    w.string(m.error, ReplayChunk::kError);
}

void read(Reader& r, ReplayChunk& m) {
    m.match = r.u32();
    m.total = r.u32();
    m.offset = r.u32();
    r.read_bytes(m.bytes, ReplayChunk::kBytes);
    r.read_string(m.error, ReplayChunk::kError);
}

void write(Writer& w, const VoteState& m) {
    w.flag(m.running);
    w.u32(m.target);
    w.string(m.target_name, VoteState::kName);
    w.string(m.caller_name, VoteState::kName);
    w.u8(m.yes);
    w.u8(m.no);
    w.u8(m.needed);
    w.u8(m.voters);
    w.f32(m.seconds_left);
    w.flag(m.may_vote);
    w.string(m.text, VoteState::kText);
}

void read(Reader& r, VoteState& m) {
    m.running = r.flag();
    m.target = r.u32();
    r.read_string(m.target_name, VoteState::kName);
    r.read_string(m.caller_name, VoteState::kName);
    m.yes = r.u8();
    m.no = r.u8();
    m.needed = r.u8();
    m.voters = r.u8();
    m.seconds_left = r.f32();
    m.may_vote = r.flag();
    r.read_string(m.text, VoteState::kText);
}

void write(Writer& w, const ReplayList& m) {
    w.list(m.recordings, ReplayList::kRecordings, [](Writer& w, const ReplayEntry& e) { write(w, e); });
}

void read(Reader& r, ReplayList& m) {
    r.read_list(m.recordings, ReplayList::kRecordings, kReplayEntryMinBytes,
                [](Reader& r, ReplayEntry& e) { read(r, e); });
}

void ReplayDownload::begin(uint32_t match) {
    *this = ReplayDownload{};
    waiting_ = true;
    match_ = match;
}

void ReplayDownload::cancel() { *this = ReplayDownload{}; }

ReplayDownload::Step ReplayDownload::take(const ReplayChunk& chunk) {
    if (!waiting_ || chunk.match != match_) return Step::Ignored;
    if (!chunk.error.empty()) {
        const std::string error = chunk.error;
        *this = ReplayDownload{};
        match_ = chunk.match;
        error_ = error;
        return Step::Failed;
    }
    if (chunk.total > kMaxTotal) return Step::Ignored;
    if (have_total_ && chunk.total != total_) return Step::Ignored;
    // Only the next bytes in order: a repeated or early chunk would count twice or leave a hole.
    if (chunk.offset != data_.size()) return Step::Ignored;
    if (uint64_t{chunk.offset} + chunk.bytes.size() > chunk.total) return Step::Ignored;
    total_ = chunk.total;
    have_total_ = true;
    data_.insert(data_.end(), chunk.bytes.begin(), chunk.bytes.end());
    if (data_.size() == total_) {
        waiting_ = false;
        return Step::Complete;
    }
    return Step::Progress;
}

std::vector<uint8_t> ReplayDownload::release() {
    std::vector<uint8_t> out = std::move(data_);
    *this = ReplayDownload{};
    return out;
}

}  // namespace lkv::proto
