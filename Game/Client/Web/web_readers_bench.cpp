// The largest replies a player meets (a clan directory of 5,000 clans, 500 friends, 1,000 mails of
// 600 bytes): parsing alone against parsing and reading into the session's records, as a frame
// does when the reply lands.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Engine/Core/json.h"
#include "Game/Client/Web/social.h"

namespace {

// Gives reads_whole one way to count rows whatever a reader returns: this template serves the
// readers that return a vector, and the overload for Inbox counts its items.
template <class T>
size_t row_count(const std::vector<T>& rows) {
    return rows.size();
}
size_t row_count(const lkv::Inbox& box) { return box.items.size(); }

// Builds the directory reply as one JSON text. Each row is formatted into a fixed buffer, and
// snprintf cuts a longer row instead of overrunning it, so a row that outgrows buf leaves broken
// JSON.
std::string clans_reply() {
    std::string s = "{\"clans\":[";
    char buf[1024];
    for (int i = 0; i < 5000; ++i) {
        // The fields vary with i, so the rows are not copies of each other. For i = 29 the day is
        // 29 % 28 + 1 = 02, members 29, online 1, open true, background 3, wins 87 and rank 30.
        // The first row gets no leading comma.
        std::snprintf(buf, sizeof buf,
                      "%s{\"name\":\"Clan%05d\",\"owner\":\"Owner%05d\",\"founded\":\"2025-03-%02d\","
                      "\"notice\":\"Training on Tuesdays, matches on Fridays, all welcome %d\",\"members\":%d,"
                      "\"online\":%d,\"open\":%s,\"mark\":{\"background\":%d,\"frame\":%d,\"symbol\":%d,"
                      "\"emblem\":\"0a6464646400000000ffffff\"},\"wins\":%d,\"losses\":%d,\"draws\":%d,"
                      "\"points\":%d,\"rank\":%d}",
                      i ? "," : "", i, i, i % 28 + 1, i, i % 50, i % 7, i % 2 ? "true" : "false", i % 9 + 1, i % 4,
                      i % 30, i * 3, i * 2, i % 11, i * 17, i + 1);
        s += buf;
    }
    return s + "]}";
}

std::string friends_reply() {
    std::string s = "{\"entries\":[";
    char buf[512];
    for (int i = 0; i < 500; ++i) {
        // States run through 0 to 3, and every third friend is offline. For i = 10 the row has
        // state 2, online true, xp 10000 and server 2.
        std::snprintf(buf, sizeof buf,
                      "%s{\"name\":\"Friend%04d\",\"state\":%d,\"online\":%s,\"xp\":%d,\"clan\":\"Clan%d\","
                      "\"where\":\"In room %d of channel 2 on Home\",\"channel\":2,\"room\":%d,\"joinable\":true,"
                      "\"last_seen\":1717243200,\"server\":%d,\"server_name\":\"Home server %d\"}",
                      i ? "," : "", i, i % 4, i % 3 ? "true" : "false", i * 1000, i % 40, i, i, i % 9 + 1, i % 9);
        s += buf;
    }
    return s + "]}";
}

// The text of 600 characters equals MailItem::kText, so each mail has the longest text its record
// holds.
std::string mail_reply() {
    std::string s = "{\"now\":1717243200,\"saved_max\":50,\"unsaved_max\":30,\"items\":[";
    const std::string text(600, 'm');
    char buf[256];
    for (int i = 0; i < 1000; ++i) {
        // The buffer holds the row only up to the opening quote of the text. The 600 characters
        // would not fit into its 256 bytes, so they are appended afterwards with the closing quote
        // and brace.
        std::snprintf(buf, sizeof buf, "%s{\"id\":%d,\"from\":\"Sender%04d\",\"time\":%d,\"read\":%s,\"saved\":false,"
                      "\"system\":false,\"expires\":1719835200,\"text\":\"",
                      i ? "," : "", i + 1, i, 1717000000 + i, i % 2 ? "true" : "false");
        s += buf;
        s += text + "\"}";
    }
    return s + "]}";
}

// Every reply must read whole, or the figures measure nothing.
template <class Read>
bool reads_whole(benchmark::State& state, const std::string& text, Read read, size_t rows) {
    eng::json::Value v;
    // The reader runs only when the parse succeeded, because || stops at the first true operand.
    // The row count then catches a reply that parses but loses entries.
    if (!eng::json::parse(text, v) || row_count(read(v)) != rows) {
        state.SkipWithError("the reply did not read whole");
        return false;
    }
    return true;
}

// Takes the reader just for the check before the loop; the timed part never calls it.
template <class Read>
void parse_only(benchmark::State& state, const std::string& text, Read read, size_t rows) {
    if (!reads_whole(state, text, read, rows)) return;
    // The value is built and destroyed inside the loop, so freeing the parsed tree is part of the
    // measured time.
    for (auto _ : state) {
        eng::json::Value v;
        benchmark::DoNotOptimize(eng::json::parse(text, v));
        benchmark::DoNotOptimize(v);
    }
    // Bytes handled over all iterations, from which the library reports a throughput beside the
    // time.
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}

// Does the work of parse_only plus the read, so the difference between the two figures is the cost
// of making and freeing the records.
template <class Read>
void parse_and_read(benchmark::State& state, const std::string& text, Read read, size_t rows) {
    if (!reads_whole(state, text, read, rows)) return;
    for (auto _ : state) {
        eng::json::Value v;
        eng::json::parse(text, v);
        auto records = read(v);
        benchmark::DoNotOptimize(records);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}

// The static text is built at the first call, before the timed loop starts, and both benchmarks of
// this reply share it.
const std::string& clans() {
    static const std::string s = clans_reply();
    return s;
}
const std::string& friends() {
    static const std::string s = friends_reply();
    return s;
}
const std::string& mail() {
    static const std::string s = mail_reply();
    return s;
}

auto read_clans = [](const eng::json::Value& v) { return lkv::read_clan_listing(v); };
auto read_friends = [](const eng::json::Value& v) { return lkv::read_friends(v); };
auto read_mail = [](const eng::json::Value& v) { return lkv::read_inbox(v); };

// The row counts passed here must equal the loop bounds in the functions that build the replies
// (5000, 500 and 1000); change one without the other and reads_whole skips the benchmark.
void ClansParse(benchmark::State& s) { parse_only(s, clans(), read_clans, 5000); }
void ClansParseAndRead(benchmark::State& s) { parse_and_read(s, clans(), read_clans, 5000); }
void FriendsParse(benchmark::State& s) { parse_only(s, friends(), read_friends, 500); }
void FriendsParseAndRead(benchmark::State& s) { parse_and_read(s, friends(), read_friends, 500); }
void MailParse(benchmark::State& s) { parse_only(s, mail(), read_mail, 1000); }
void MailParseAndRead(benchmark::State& s) { parse_and_read(s, mail(), read_mail, 1000); }

BENCHMARK(ClansParse)->Unit(benchmark::kMillisecond);
BENCHMARK(ClansParseAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(FriendsParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(FriendsParseAndRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(MailParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(MailParseAndRead)->Unit(benchmark::kMicrosecond);

}  // namespace
