/*
 * Lays out the messages for player reports, votes, staff work and match recordings, and puts a
 * recording together from its chunks. Most messages have one field list for both directions. The
 * two long staff lists differ: their writers stop at what fits one reliable message, while their
 * readers only hold to the list limits. Requests with a value range are checked as they are read.
 * ReplayDownload runs from begin through take, chunk by chunk, to release.
 */
#include "Game/Proto/staff.h"

#include <iterator>

#include "Engine/Core/log.h"

namespace lkv::proto {

namespace {

// The least bytes one list item takes, with each string empty and costing only its length byte: 22
// for a report, 23 for a replay entry and 25 for a staff recording. They follow the field lists
// below and must change with them.
constexpr size_t kStaffReportMinBytes = 4 + 1 + 1 + 1 + 1 + 1 + 8 + 1 + 4;
constexpr size_t kReplayEntryMinBytes = 4 + 8 + 1 + 1 + 2 + 1 + 4 + 1 + 1;
constexpr size_t kStaffRecordingMinBytes = 4 + 8 + 1 + 1 + 2 + 1 + 4 + 2 + 1 + 1;

template <class Io>
void fields(Io& io, Fields<Io, ReportPlayer> m) {
    io.u32(m.target);
    io.string(m.target_name, ReportPlayer::kTargetName);
    io.u8(m.reason);
    io.string(m.note, ReportPlayer::kNote);
}

template <class Io>
void fields(Io& io, Fields<Io, CallVote> m) {
    io.u32(m.target);
}

template <class Io>
void fields(Io& io, Fields<Io, CastVote> m) {
    io.u8(m.yes);
}

template <class Io>
void fields(Io& io, Fields<Io, StaffListReports> m) {
    io.u8(m.open_only);
}

template <class Io>
void fields(Io& io, Fields<Io, StaffResolveReport> m) {
    io.u32(m.report);
    io.u8(m.action);
}

template <class Io>
void fields(Io& io, Fields<Io, StaffAction> m) {
    io.string(m.target, StaffAction::kTarget);
    io.u8(m.action);
    io.i32(m.value);
    io.u8(m.role);
    io.string(m.reason, StaffAction::kReason);
}

template <class Io>
void fields(Io& io, Fields<Io, StaffFindAccount> m) {
    io.string(m.query, StaffFindAccount::kQuery);
}

template <class Io>
void fields(Io& io, Fields<Io, StaffEditAccount> m) {
    io.string(m.target, StaffEditAccount::kTarget);
    io.u8(m.field);
    io.i32(m.value);
    io.string(m.text, StaffEditAccount::kText);
}

template <class Io>
void fields(Io& io, Fields<Io, StaffRequestReplay> m) {
    io.u32(m.match);
}

template <class Io>
void fields(Io& io, Fields<Io, StaffResult> m) {
    io.u8(m.ok);
    io.string(m.text, StaffResult::kText);
}

template <class Io>
void fields(Io& io, Fields<Io, StaffReport> m) {
    io.u32(m.id);
    io.string(m.reporter, StaffReport::kReporter);
    io.string(m.target, StaffReport::kTarget);
    io.string(m.target_name, StaffReport::kTargetName);
    io.u8(m.reason);
    io.u8(m.state);
    io.u64(m.time);
    io.string(m.note, StaffReport::kNote);
    io.u32(m.match);
}

template <class Io>
void fields(Io& io, Fields<Io, StaffAccountCard> m) {
    io.string(m.account, StaffAccountCard::kAccount);
    io.string(m.code_name, StaffAccountCard::kCodeName);
    io.string(m.clan, StaffAccountCard::kClan);
    io.u8(m.role);
    // The order in the braces is the wire order, seven signed 32-bit numbers. Sorting or extending
    // it changes the message.
    for (auto* v : {&m.xp, &m.sp, &m.kills, &m.deaths, &m.wins, &m.losses, &m.matches}) io.i32(*v);
    // Stands for no member but keeps its place on the wire; without it the mute and ban times
    // would be read from the wrong bytes.
    io.unused64();
    io.u64(m.muted_until);
    io.u64(m.banned_until);
    io.string(m.ban_reason, StaffAccountCard::kBanReason);
    io.flag(m.online);
    io.u16(m.weapons);
    io.u16(m.forces);
    io.u16(m.items);
    io.u64(m.global_chat_muted_until);
}

template <class Io>
void fields(Io& io, Fields<Io, ReplayEntry> m) {
    io.u32(m.match);
    io.u64(m.started);
    io.string(m.map, ReplayEntry::kMap);
    io.u8(m.mode);
    io.u16(m.seconds);
    io.u8(m.players);
    io.i32(m.bytes);
    io.u8(m.team);
    io.u8(m.outcome);
}

template <class Io>
void fields(Io& io, Fields<Io, StaffRecording> m) {
    io.u32(m.match);
    io.u64(m.started);
    io.string(m.map, StaffRecording::kMap);
    io.u8(m.mode);
    io.u16(m.seconds);
    io.u8(m.players);
    io.i32(m.bytes);
    io.u16(m.reports);
    io.flag(m.live);
    io.string(m.names, StaffRecording::kNames);
}

template <class Io>
void fields(Io& io, Fields<Io, ReplayChunk> m) {
    io.u32(m.match);
    io.u32(m.total);
    io.u32(m.offset);
    io.bytes(m.bytes, ReplayChunk::kBytes);
    io.string(m.error, ReplayChunk::kError);
}

template <class Io>
void fields(Io& io, Fields<Io, VoteState> m) {
    io.flag(m.running);
    io.u32(m.target);
    io.string(m.target_name, VoteState::kName);
    io.string(m.caller_name, VoteState::kName);
    io.u8(m.yes);
    io.u8(m.no);
    io.u8(m.needed);
    io.u8(m.voters);
    io.f32(m.seconds_left);
    io.flag(m.may_vote);
    io.string(m.text, VoteState::kText);
}

template <class Io>
void fields(Io& io, Fields<Io, ReplayList> m) {
    io.record_list(m.recordings, ReplayList::kRecordings, kReplayEntryMinBytes);
}

// Writes as many leading items as fit one reliable message after what the writer holds, so the
// long lists' writers are not the readers' mirror.
template <class T>
void write_within_message(Writer& w, const std::vector<T>& items, size_t cap, const char* what) {
    // Each item is written with its own write overload, since strings make the items differ in
    // size and a count alone cannot tell how many fit.
    const ListPieces pieces = make_pieces(items, cap, [](Writer& w, const T& item) { write(w, item); });
    const size_t used = w.bytes().size();
    // Bytes already in the writer count against the message. If they fill it, the room is 0, where
    // a plain subtraction would wrap to a huge size.
    const size_t n = pieces.fitting(used < kMaxReliableMessage ? kMaxReliableMessage - used : 0);
    // Too many items is not an error: the tail is dropped and the log says how many went out. The
    // items that matter most must therefore come first.
    if (n < pieces.count()) {
        eng::log::print(eng::log::warn, "Server: %zu %s do not fit one message; sent the first %zu",
                        pieces.count(), what, n);
    }
    pieces.write(w, n);
}

}  // namespace

LKV_WIRE_BY_FIELDS(ReportPlayer)
LKV_WIRE_BY_FIELDS(CallVote)
LKV_WIRE_BY_FIELDS(CastVote)
LKV_WIRE_BY_FIELDS(StaffListReports)
LKV_WIRE_BY_FIELDS(StaffResolveReport)

void write(Writer& w, const StaffAction& m) { fields(w, m); }
// The limits are tested after the fields are read, as the values are not known before. Action 7,
// the global chat unmute, is the last one taken and 8 is rejected; a value of 0 passes and -1 does
// not. The writer does not check.
void read(Reader& r, StaffAction& m) {
    fields(r, m);
    if (m.action > StaffAction::GlobalChatUnmute || m.value < 0) r.reject();
}

LKV_WIRE_BY_FIELDS(StaffFindAccount)

void write(Writer& w, const StaffEditAccount& m) { fields(w, m); }
// The value is signed on the wire, so a negative one can arrive and is turned away here.
void read(Reader& r, StaffEditAccount& m) {
    fields(r, m);
    if (m.value < 0) r.reject();
}

// The request has no fields, so there is nothing to write or read besides its code.
void write(Writer&, const StaffListRecordings&) {}
void read(Reader&, StaffListRecordings&) {}
LKV_WIRE_BY_FIELDS(StaffRequestReplay)
LKV_WIRE_BY_FIELDS(StaffResult)
LKV_WIRE_BY_FIELDS(StaffReport)

void write(Writer& w, const StaffReportList& m) {
    // Both the list limit and the message size apply; whichever is reached first ends the list.
    write_within_message(w, m.reports, StaffReportList::kReports, "staff report lines");
}

void read(Reader& r, StaffReportList& m) {
    // Reads the plain list form, so a list the writer cut short is read like any other.
    r.record_list(m.reports, StaffReportList::kReports, kStaffReportMinBytes);
}

LKV_WIRE_BY_FIELDS(StaffAccountCard)
LKV_WIRE_BY_FIELDS(ReplayEntry)
LKV_WIRE_BY_FIELDS(StaffRecording)

void write(Writer& w, const StaffRecordingList& m) {
    write_within_message(w, m.recordings, StaffRecordingList::kRecordings, "staff recording lines");
}

void read(Reader& r, StaffRecordingList& m) {
    r.record_list(m.recordings, StaffRecordingList::kRecordings, kStaffRecordingMinBytes);
}

LKV_WIRE_BY_FIELDS(ReplayChunk)
LKV_WIRE_BY_FIELDS(VoteState)
LKV_WIRE_BY_FIELDS(ReplayList)

void ReplayDownload::begin(uint32_t match) {
    *this = ReplayDownload{};
    // Set after the reset above, which would clear them again. The reset also drops the bytes,
    // total and error of an earlier download.
    waiting_ = true;
    match_ = match;
}

void ReplayDownload::cancel() { *this = ReplayDownload{}; }

// Takes chunks strictly in order. With a total of 10, offset 0 with 6 bytes gives Progress, the
// same chunk again is Ignored because 6 bytes are already held, and offset 6 with 4 bytes gives
// Complete. An ignored chunk changes nothing, so the right one can still follow.
ReplayDownload::Step ReplayDownload::take(const ReplayChunk& chunk) {
    if (!waiting_ || chunk.match != match_) return Step::Ignored;
    // Looked at before the total and offset, so an error ends the download whatever those fields
    // hold.
    if (!chunk.error.empty()) {
        const std::string error = chunk.error;
        *this = ReplayDownload{};
        // Put back after the reset, so the failed match can still be told together with its error.
        match_ = chunk.match;
        error_ = error;
        return Step::Failed;
    }
    // Bounds how much memory a download can come to hold, before any byte is stored.
    if (chunk.total > kMaxTotal) return Step::Ignored;
    // The first chunk taken fixes the total, and later ones must repeat it.
    if (have_total_ && chunk.total != total_) return Step::Ignored;
    // Only the next bytes in order: a repeated or early chunk would count twice or leave a hole.
    if (chunk.offset != data_.size()) return Step::Ignored;
    // Summed in 64 bits so that a large offset cannot wrap round to a small number and pass, even
    // where size_t has 32 bits.
    if (uint64_t{chunk.offset} + chunk.bytes.size() > chunk.total) return Step::Ignored;
    // Stored only once every test has passed, so a refused first chunk does not fix the total.
    total_ = chunk.total;
    have_total_ = true;
    data_.insert(data_.end(), chunk.bytes.begin(), chunk.bytes.end());
    // An empty recording completes at once: total 0, offset 0 and no bytes give 0 == 0.
    if (data_.size() == total_) {
        // Further chunks are now ignored, while the data stays here until release.
        waiting_ = false;
        return Step::Complete;
    }
    return Step::Progress;
}

// Meant to follow Step::Complete. Called earlier, it hands over the part received so far and ends
// the download.
std::vector<uint8_t> ReplayDownload::release() {
    // Moved out first, because the reset would discard the bytes.
    std::vector<uint8_t> out = std::move(data_);
    *this = ReplayDownload{};
    return out;
}

}  // namespace lkv::proto
