// JSON parse speed on a ~1 MB document shaped like web-service replies, and on a 1.6 MB one
// shaped like the clan directory (5,000 clans), against RapidJSON.
#include "Engine/Core/json.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace {

const char* const kWords[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf",
                              "hotel", "india", "juliet", "kilo", "lima", "mike", "november"};

std::string word(unsigned r) { return kWords[r % (sizeof kWords / sizeof kWords[0])]; }

// A reply with a list of records: ids, names, prices, flags, nested stats, tag lists and
// free text carrying escapes, as the shop, friends and mail replies have.
std::string make_document(size_t target_bytes) {
    std::mt19937 gen(20240601);
    auto rng = [&gen] { return static_cast<unsigned>(gen()); };
    std::string s = "{\"ok\":true,\"server_time\":1717243200,\"items\":[";
    char buf[128];
    for (int i = 0; s.size() < target_bytes; ++i) {
        if (i) s += ',';
        std::snprintf(buf, sizeof buf, "{\"id\":%u,\"code\":\"%s_%u\",", 100000 + rng() % 900000,
                      word(rng()).c_str(), rng() % 1000);
        s += buf;
        s += "\"name\":\"" + word(rng()) + " " + word(rng()) + " \\\"" + word(rng()) + "\\\"\",";
        std::snprintf(buf, sizeof buf, "\"price\":%u,\"discount\":%.3f,\"rating\":%.6g,",
                      rng() % 50000, (rng() % 1000) / 1000.0,
                      (rng() % 1000000) / 7.0);
        s += buf;
        s += (rng() & 1) ? "\"owned\":true," : "\"owned\":false,";
        s += "\"expires\":null,\"tags\":[";
        unsigned tags = rng() % 5;
        for (unsigned t = 0; t < tags; ++t) {
            if (t) s += ',';
            s += '"' + word(rng()) + '"';
        }
        std::snprintf(buf, sizeof buf, "],\"stats\":{\"kills\":%u,\"deaths\":%u,\"ratio\":%.4f,\"time\":%u},",
                      rng() % 100000, rng() % 100000,
                      (rng() % 100000) / 1000.0, rng() % 10000000);
        s += buf;
        s += "\"text\":\"";
        unsigned words = 5 + rng() % 20;
        for (unsigned w = 0; w < words; ++w) {
            s += word(rng());
            switch (rng() % 8) {
            case 0: s += "\\n"; break;
            case 1: s += " \\u00e9 "; break;
            case 2: s += " \xc3\xa9t\xc3\xa9 "; break;
            case 3: s += "\\/"; break;
            default: s += ' '; break;
            }
        }
        s += "\"}";
    }
    s += "],\"next\":\"/v1/shop/items?page=2\"}";
    return s;
}

const std::string& document() {
    static const std::string doc = make_document(1 << 20);
    return doc;
}

// The clan directory: many small objects of short strings and small numbers, one nested.
std::string make_clans() {
    std::string s = "{\"clans\":[";
    char buf[1024];
    for (int i = 0; i < 5000; ++i) {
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

const std::string& clans() {
    static const std::string doc = make_clans();
    return doc;
}

template <const std::string& (*Doc)()>
void BM_JsonParse(benchmark::State& state) {
    const std::string& doc = Doc();
    for (auto _ : state) {
        eng::json::Value v;
        bool ok = eng::json::parse(doc, v, nullptr, 64);
        if (!ok) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_JsonParse<document>)->Name("BM_JsonParse")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse<clans>)->Name("BM_JsonParseClans")->Unit(benchmark::kMillisecond);

template <unsigned Flags, const std::string& (*Doc)() = document>
void BM_RapidJsonParse(benchmark::State& state) {
    const std::string& doc = Doc();
    for (auto _ : state) {
        rapidjson::Document d;
        d.Parse<Flags>(doc.data(), doc.size());
        if (d.HasParseError()) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_RapidJsonParse<rapidjson::kParseDefaultFlags>)->Name("BM_RapidJsonParse")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonParse<rapidjson::kParseDefaultFlags, clans>)
    ->Name("BM_RapidJsonParseClans")
    ->Unit(benchmark::kMillisecond);
// Exact double conversion, as ours does.
BENCHMARK(BM_RapidJsonParse<rapidjson::kParseFullPrecisionFlag>)
    ->Name("BM_RapidJsonParseFullPrecision")
    ->Unit(benchmark::kMillisecond);

void BM_JsonDump(benchmark::State& state) {
    eng::json::Value v;
    eng::json::parse(document(), v, nullptr, 64);
    std::string out;
    for (auto _ : state) {
        out.clear();  // the writer appends; reusing the buffer leaves the allocator out
        v.write(out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_JsonDump)->Unit(benchmark::kMillisecond);

}  // namespace

