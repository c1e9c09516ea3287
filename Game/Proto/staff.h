#pragma once
// Staff, report, vote and replay messages, and the client's assembly of a recording that
// arrives in ReplayChunk pieces.
#include <cstdint>
#include <string>
#include <vector>

#include "Game/Proto/records.h"

namespace lkv::proto {

// The account field numbers of StaffEditAccount, shared with the client's staff tools.
enum AccountField : uint8_t {
    FieldCodeName = 0,
    FieldSp = 1,
    FieldXp = 2,
    FieldRank = 3,
    FieldGrantWeapon = 4,
    FieldRevokeWeapon = 5,
    FieldGrantForce = 6,
    FieldRevokeForce = 7,
    FieldGrantItem = 8,
    FieldRevokeItem = 9,
    FieldClearLoadout = 10,
    FieldGrantBox = 11,
    FieldCoins = 12,
    FieldDurability = 13,
};
// "code_name", "sp", ... "durability"; null beyond 13 (a slice of request_words).
const char* account_field_name(uint8_t field);

struct ReportPlayer {
    static constexpr Msg kCode = Msg::ReportPlayer;
    static constexpr size_t kTargetName = 16, kNote = 200;
    uint32_t target = 0;  // peer id, 0 when unknown
    std::string target_name;
    uint8_t reason = 0;   // 0..5; the server refuses 6 and above with a sentence
    std::string note;
    bool operator==(const ReportPlayer&) const = default;
};

struct CallVote {
    static constexpr Msg kCode = Msg::CallVote;
    uint32_t target = 0;
    bool operator==(const CallVote&) const = default;
};

struct CastVote {
    static constexpr Msg kCode = Msg::CastVote;
    uint8_t yes = 0;  // non-zero for yes
    bool operator==(const CastVote&) const = default;
};

struct StaffListReports {
    static constexpr Msg kCode = Msg::StaffListReports;
    uint8_t open_only = 0;
    bool operator==(const StaffListReports&) const = default;
};

struct StaffResolveReport {
    static constexpr Msg kCode = Msg::StaffResolveReport;
    uint32_t report = 0;
    uint8_t action = 0;  // 1 actioned, 2 dismissed; the server answers any other value
    bool operator==(const StaffResolveReport&) const = default;
};

// value is a duration in seconds (actions 1, 3, 6). The reader refuses an action above 7 and a
// negative duration, which the server would otherwise take as a term of many years.
struct StaffAction {
    static constexpr Msg kCode = Msg::StaffAction;
    static constexpr size_t kTarget = 32, kReason = 120;
    enum Action : uint8_t {
        Kick = 0, Mute = 1, Unmute = 2, Ban = 3, Unban = 4, SetRole = 5,
        GlobalChatMute = 6, GlobalChatUnmute = 7,
    };
    std::string target;  // code name, or "#" and an account id
    uint8_t action = Kick;
    int32_t value = 0;
    uint8_t role = 0;
    std::string reason;
    bool operator==(const StaffAction&) const = default;
};

struct StaffFindAccount {
    static constexpr Msg kCode = Msg::StaffFindAccount;
    static constexpr size_t kQuery = 24;
    std::string query;
    bool operator==(const StaffFindAccount&) const = default;
};

// value is a number of days; the reader refuses a negative one.
struct StaffEditAccount {
    static constexpr Msg kCode = Msg::StaffEditAccount;
    static constexpr size_t kTarget = 32, kText = 24;
    std::string target;
    uint8_t field = FieldCodeName;
    int32_t value = 0;
    std::string text;  // the key of the server's own item
    bool operator==(const StaffEditAccount&) const = default;
};

struct StaffListRecordings {
    static constexpr Msg kCode = Msg::StaffListRecordings;
    bool operator==(const StaffListRecordings&) const = default;
};

struct StaffRequestReplay {
    static constexpr Msg kCode = Msg::StaffRequestReplay;
    uint32_t match = 0;
    bool operator==(const StaffRequestReplay&) const = default;
};

struct StaffResult {
    static constexpr Msg kCode = Msg::StaffResult;
    static constexpr size_t kText = 300;
    uint8_t ok = 0;
    std::string text;
    bool operator==(const StaffResult&) const = default;
};

struct StaffReport {
    static constexpr size_t kReporter = 64, kTarget = 32, kTargetName = 16, kNote = 200;
    uint32_t id = 0;
    std::string reporter;  // "name (#id)", or "System"
    std::string target;    // "#" and the account id
    std::string target_name;
    uint8_t reason = 0;
    uint8_t state = 0;  // 0 open, 1 actioned, 2 dismissed
    uint64_t time = 0;
    std::string note;
    uint32_t match = 0;
    bool operator==(const StaffReport&) const = default;
};

// Newest first. The writer stops before the message passes one reliable message's size.
struct StaffReportList {
    static constexpr Msg kCode = Msg::StaffReportList;
    static constexpr size_t kReports = 200;
    std::vector<StaffReport> reports;
    bool operator==(const StaffReportList&) const = default;
};

struct StaffAccountCard {
    static constexpr Msg kCode = Msg::StaffAccountCard;
    static constexpr size_t kAccount = 32, kCodeName = 16, kClan = 24, kBanReason = 120;
    static constexpr uint64_t kBannedForGood = 0xFFFFFFFFFFFFFFFF;
    std::string account;
    std::string code_name;
    std::string clan;
    uint8_t role = 0;
    int32_t xp = 0, sp = 0, kills = 0, deaths = 0, wins = 0, losses = 0, matches = 0;
    // A reserved uint64 follows the numbers; it always goes out as 0 and is not kept.
    uint64_t muted_until = 0;
    uint64_t banned_until = 0;
    std::string ban_reason;
    bool online = false;
    uint16_t weapons = 0, forces = 0, items = 0;
    uint64_t global_chat_muted_until = 0;
    bool operator==(const StaffAccountCard&) const = default;
};

// One recording a player took part in.
struct ReplayEntry {
    static constexpr size_t kMap = 48;
    uint32_t match = 0;
    uint64_t started = 0;
    std::string map;
    uint8_t mode = 0;
    uint16_t seconds = 0;
    uint8_t players = 0;
    int32_t bytes = 0;
    uint8_t team = 2;     // the receiver's side, 2 when not known
    uint8_t outcome = 3;  // 0 lost, 1 won, 2 drawn, 3 unfinished
    bool operator==(const ReplayEntry&) const = default;
};

// One recording as staff see it: ReplayList's first seven fields, then these.
struct StaffRecording {
    static constexpr size_t kMap = 48, kNames = 400;
    uint32_t match = 0;
    uint64_t started = 0;
    std::string map;
    uint8_t mode = 0;
    uint16_t seconds = 0;
    uint8_t players = 0;
    int32_t bytes = 0;
    uint16_t reports = 0;
    bool live = false;
    std::string names;  // the soldiers' code names joined by ", "
    bool operator==(const StaffRecording&) const = default;
};

// Newest first. The writer stops before the message passes one reliable message's size.
struct StaffRecordingList {
    static constexpr Msg kCode = Msg::StaffRecordingList;
    static constexpr size_t kRecordings = 200;
    std::vector<StaffRecording> recordings;
    bool operator==(const StaffRecordingList&) const = default;
};

struct ReplayChunk {
    static constexpr Msg kCode = Msg::ReplayChunk;
    static constexpr size_t kBytes = 0x6000, kError = 200;
    uint32_t match = 0;
    uint32_t total = 0;   // the recording file's size
    uint32_t offset = 0;  // where these bytes belong in the file
    std::vector<uint8_t> bytes;
    std::string error;    // why the recording cannot come, with no bytes
    bool operator==(const ReplayChunk&) const = default;
};

struct VoteState {
    static constexpr Msg kCode = Msg::VoteState;
    static constexpr size_t kName = 16, kText = 120;
    bool running = false;
    uint32_t target = 0;
    std::string target_name;
    std::string caller_name;
    uint8_t yes = 0;
    uint8_t no = 0;
    uint8_t needed = 0;
    uint8_t voters = 0;
    float seconds_left = 0;
    bool may_vote = false;
    std::string text;  // the outcome; empty while the vote runs
    bool operator==(const VoteState&) const = default;
};

struct ReplayList {
    static constexpr Msg kCode = Msg::ReplayList;
    static constexpr size_t kRecordings = 100;
    std::vector<ReplayEntry> recordings;
    bool operator==(const ReplayList&) const = default;
};

void write(Writer& w, const ReportPlayer& m);
void read(Reader& r, ReportPlayer& m);
void write(Writer& w, const CallVote& m);
void read(Reader& r, CallVote& m);
void write(Writer& w, const CastVote& m);
void read(Reader& r, CastVote& m);
void write(Writer& w, const StaffListReports& m);
void read(Reader& r, StaffListReports& m);
void write(Writer& w, const StaffResolveReport& m);
void read(Reader& r, StaffResolveReport& m);
void write(Writer& w, const StaffAction& m);
void read(Reader& r, StaffAction& m);
void write(Writer& w, const StaffFindAccount& m);
void read(Reader& r, StaffFindAccount& m);
void write(Writer& w, const StaffEditAccount& m);
void read(Reader& r, StaffEditAccount& m);
void write(Writer& w, const StaffListRecordings& m);
void read(Reader& r, StaffListRecordings& m);
void write(Writer& w, const StaffRequestReplay& m);
void read(Reader& r, StaffRequestReplay& m);
void write(Writer& w, const StaffResult& m);
void read(Reader& r, StaffResult& m);
void write(Writer& w, const StaffReport& m);
void read(Reader& r, StaffReport& m);
void write(Writer& w, const StaffReportList& m);
void read(Reader& r, StaffReportList& m);
void write(Writer& w, const StaffAccountCard& m);
void read(Reader& r, StaffAccountCard& m);
void write(Writer& w, const ReplayEntry& m);
void read(Reader& r, ReplayEntry& m);
void write(Writer& w, const StaffRecording& m);
void read(Reader& r, StaffRecording& m);
void write(Writer& w, const StaffRecordingList& m);
void read(Reader& r, StaffRecordingList& m);
void write(Writer& w, const ReplayChunk& m);
void read(Reader& r, ReplayChunk& m);
void write(Writer& w, const VoteState& m);
void read(Reader& r, VoteState& m);
void write(Writer& w, const ReplayList& m);
void read(Reader& r, ReplayList& m);

// The client's side of one recording download. Chunks are taken only in order: at the offset
// equal to the bytes already held, with the total the first chunk announced. The buffer grows
// as data arrives, so a false total costs nothing until the bytes come.
class ReplayDownload {
public:
    static constexpr uint32_t kMaxTotal = 0x10000000;  // 256 MiB

    enum class Step {
        Ignored,   // not the awaited match, out of order, or out of bounds; nothing changed
        Progress,  // bytes taken; more to come
        Complete,  // every byte is here
        Failed,    // the server says the recording cannot come; error() tells why
    };

    void begin(uint32_t match);
    void cancel();
    bool waiting() const { return waiting_; }
    uint32_t match() const { return match_; }
    Step take(const ReplayChunk& chunk);

    uint32_t total() const { return total_; }
    const std::vector<uint8_t>& data() const { return data_; }
    std::vector<uint8_t> release();  // the finished file; the download is reset
    const std::string& error() const { return error_; }

private:
    bool waiting_ = false;
    bool have_total_ = false;
    uint32_t match_ = 0;
    uint32_t total_ = 0;
    std::vector<uint8_t> data_;
    std::string error_;
};

}  // namespace lkv::proto
