/*
 * Checks that a route table runs a handler only when the code is routed, the gate admits the
 * sender and the record reads whole. A small table is built at compile time; each case dispatches
 * raw bytes through it into a fresh log, and the log shows which handler ran and with what.
 */
#include "Game/Proto/routes.h"

#include <gtest/gtest.h>

#include <vector>

#include "Game/Proto/proto.h"

namespace lkv::proto {
namespace {

// A receiver that notes what reached it; the gate is a level the sender must have.
struct Log {
    std::vector<std::string> seen;
};
using TestRoutes = Routes<Log, int, int>;

// Being constexpr, the table is built by the compiler, so with asserts on a second route for one
// code would stop the build.
constexpr TestRoutes make_routes() {
    TestRoutes r;
    r.on<JoinChannel>(1, [](Log& log, int level, const JoinChannel& m) {
        log.seen.push_back("join " + std::to_string(m.channel) + " at " + std::to_string(level));
    });
    // Takes the span last, so dispatch passes the raw message too, its code byte included: two
    // fields of Radio make "radio of 3".
    r.on<Radio>(2, [](Log& log, int, Radio&, std::span<const uint8_t> bytes) {
        log.seen.push_back("radio of " + std::to_string(bytes.size()));
    });
    // No record is decoded on this path, so two bytes reach the handler whether or not they form a
    // whole Shoot.
    r.pass(Msg::Shoot, 0, [](Log& log, int, std::span<const uint8_t> bytes) {
        log.seen.push_back("shoot unread " + std::to_string(bytes.size()));
    });
    return r;
}

constexpr TestRoutes kRoutes = make_routes();

TEST(Routes, GateReadAndRun) {
    const std::vector<uint8_t> join = encode(JoinChannel{7});
    std::vector<uint8_t> join_long = join;
    join_long.push_back(0);
    const std::vector<uint8_t> radio = encode(Radio{1, 2});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int level;
        std::vector<std::string> seen;
    };
    const Case cases[] = {
        {"a record read whole, the gate open", join, 1, {"join 7 at 1"}},
        {"a closed gate", join, 0, {}},
        {"a byte over", join_long, 1, {}},
        {"a byte short", {join[0]}, 1, {}},
        {"the handler that takes the bytes too", radio, 2, {"radio of 3"}},
        {"passed on unread", {uint8_t(Msg::Shoot), 1}, 5, {"shoot unread 2"}},
        {"a code without a route", encode(LeaveMatch{}), 9, {}},
        {"empty", {}, 9, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log log;
        // The gate is the least level needed: join needs 1, so level 1 passes and level 0 leaves
        // the log empty.
        kRoutes.dispatch(c.bytes, [&](int needed) { return c.level >= needed; }, log, c.level);
        EXPECT_EQ(log.seen, c.seen);
    }
}

TEST(Routes, Gates) {
    ASSERT_TRUE(kRoutes.gate(uint8_t(Msg::Radio)));
    EXPECT_EQ(*kRoutes.gate(uint8_t(Msg::Radio)), 2);
    EXPECT_FALSE(kRoutes.gate(uint8_t(Msg::LeaveMatch)));
    EXPECT_FALSE(kRoutes.gate(0));
}

}  // namespace
}  // namespace lkv::proto
