#include <gtest/gtest.h>

#include <map>
#include <random>

#include "Engine/Net/peer_index.h"

namespace eng::net {
namespace {

// Few distinct hashes, so that probe runs are long, wrap around the array's end and overlap:
// where removing a key must move the right later entries back.
uint64_t crowded(const uint32_t& key) { return key % 5; }
uint64_t plain(const uint32_t& key) { return key; }

// Against a std::map, through the same random inserts, updates and removals.
TEST(PeerIndex, AgreesWithAMapThroughInsertsAndRemovals) {
    for (auto bits : {crowded, plain}) {
        for (uint64_t secret : {uint64_t(0), uint64_t(0x1234'5678'9ABC'DEF0)}) {
            PeerIndex<uint32_t, int> index(bits);
            index.set_secret(secret);
            std::map<uint32_t, int> model;
            std::mt19937 random(7);
            for (int step = 0; step < 20000; ++step) {
                const uint32_t key = random() % 300;
                switch (random() % 3) {
                case 0:
                case 1:
                    index.assign(key, step);
                    model[key] = step;
                    break;
                default: EXPECT_EQ(index.erase(key), model.erase(key) == 1) << "key " << key;
                }
                if (step % 97 == 0) index.set_secret(secret + uint64_t(step));  // rehashed in place
                ASSERT_EQ(index.size(), model.size());
            }
            for (uint32_t key = 0; key < 300; ++key) {
                const int* found = index.find(key);
                const auto it = model.find(key);
                ASSERT_EQ(found != nullptr, it != model.end()) << "key " << key;
                if (found) {
                    EXPECT_EQ(*found, it->second);
                }
            }
        }
    }
}

TEST(PeerIndex, EmptyAndClearedFindNothing) {
    PeerIndex<uint32_t, int> index(plain);
    EXPECT_EQ(index.find(1), nullptr);
    EXPECT_FALSE(index.erase(1));
    index.assign(1, 10);
    index.clear();
    EXPECT_EQ(index.find(1), nullptr);
    EXPECT_EQ(index.size(), 0u);
    index.assign(1, 11);
    ASSERT_NE(index.find(1), nullptr);
    EXPECT_EQ(*index.find(1), 11);
}

}  // namespace
}  // namespace eng::net
