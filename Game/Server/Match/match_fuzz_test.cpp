// The match fuzz driver under the ordinary test run: the scripted games of every mode reach what
// they are written for, inputs the fuzzer once broke on stay mended, and pseudo-random inputs and
// mutations of the scripts keep every invariant of the driver.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Game/Server/Match/match_fuzz_driver.h"
#include "Game/Server/Match/match_fuzz_script.h"

namespace lkvs {
namespace {

std::vector<uint8_t> from_hex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(MatchFuzzDriver, ScriptedGamesReachEveryModesObjectives) {
    for (const fuzzing::NamedScript& script : fuzzing::fuzz_scripts()) {
        SCOPED_TRACE(script.name);
        fuzzing::MatchDrive drive;
        drive.run(script.bytes);
        for (uint8_t kind : script.reaches) EXPECT_GT(drive.events_seen[kind], 0u) << "mode event " << int(kind);
        for (uint8_t code : script.sends) EXPECT_GT(drive.messages_seen[code], 0u) << "message " << int(code);
    }
}

// Inputs that once broke a rule of the driver, as hex; each must now run through.
TEST(MatchFuzzDriver, FormerFindingsRunThrough) {
    static const char* const kFindings[] = {
        // Pirate Mode: blue 2 mans cannon 0, stands next to red 1 across the map and fires it.
        "0b83" "08010004030000" "0c01000000" "08010003000000" "0c01020000",
    };
    for (const char* hex : kFindings) {
        SCOPED_TRACE(hex);
        fuzzing::MatchDrive drive;
        drive.run(from_hex(hex));
    }
}

TEST(MatchFuzzDriver, RandomInputs) {
    fuzzing::MatchDrive drive;
    std::mt19937 rng(1234);
    for (int round = 0; round < 120; ++round) {
        std::vector<uint8_t> data(64 + rng() % 1024);
        for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
        drive.run(data);
    }
}

// The scripted games with a few bytes changed: the same objectives, reached in other orders.
TEST(MatchFuzzDriver, MutatedScripts) {
    fuzzing::MatchDrive drive;
    std::mt19937 rng(4321);
    for (const fuzzing::NamedScript& script : fuzzing::fuzz_scripts()) {
        for (int round = 0; round < 2; ++round) {
            std::vector<uint8_t> data = script.bytes;
            for (int flips = 0; flips < 6; ++flips) data[2 + rng() % (data.size() - 2)] = static_cast<uint8_t>(rng());
            drive.run(data);
        }
    }
}

}  // namespace
}  // namespace lkvs
