// The match fuzz driver over pseudo-random inputs, so the ordinary test run covers it too.
#include <gtest/gtest.h>

#include <random>

#include "Game/Server/Match/match_fuzz_driver.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkvs {
namespace {

TEST(MatchFuzzDriver, RandomMessageSequences) {
    kv1::data::fixtures::TempFolder folder{"lkvs-match-drive"};
    std::mt19937 rng(1234);
    for (int round = 0; round < 150; ++round) {
        std::vector<uint8_t> data(64 + rng() % 1024);
        for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
        fuzzing::MatchDrive drive(folder.path());
        drive.run(data);
    }
}

}  // namespace
}  // namespace lkvs
