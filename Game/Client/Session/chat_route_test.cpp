// Session::chat sends each scope where it belongs, and every game message passes the observer.
#include <gtest/gtest.h>

#include "Game/Client/Session/session.h"
#include "Game/Proto/proto.h"

namespace lkv {
namespace {

TEST(ChatRoute, GameScopesAsChatWebScopesThroughTheWebHalf) {
    Session s;
    std::vector<std::vector<uint8_t>> sent;
    s.send_observer = [&](std::span<const uint8_t> m) { sent.emplace_back(m.begin(), m.end()); };
    for (uint8_t scope : {proto::ChatLobby, proto::ChatRoom, proto::ChatMatch, proto::ChatTeam, proto::ChatGlobal}) {
        sent.clear();
        s.chat(proto::ChatScope(scope), "hello", "");
        ASSERT_EQ(sent.size(), 1u) << int(scope);
        proto::Chat chat;
        ASSERT_TRUE(proto::decode(sent[0], chat));
        EXPECT_EQ(chat.scope, scope);
        EXPECT_EQ(chat.text, "hello");
    }
    // A long line goes out as its first 120 bytes of whole characters: 63 Hangul syllables of
    // three bytes each are cut to 40.
    std::string long_line;
    for (int i = 0; i < 63; ++i) long_line += "\xed\x95\x9c";
    sent.clear();
    s.chat(proto::ChatMatch, "a" + long_line, "");
    ASSERT_EQ(sent.size(), 1u);
    proto::Chat chat;
    ASSERT_TRUE(proto::decode(sent[0], chat));
    EXPECT_EQ(chat.text, "a" + long_line.substr(0, 117));

    // Whispers and clan lines go to the web service, never to the game server.
    sent.clear();
    s.chat(proto::ChatWhisper, "psst", "Bob");
    s.chat(proto::ChatClan, "rally", "");
    EXPECT_TRUE(sent.empty());
}

}  // namespace
}  // namespace lkv
