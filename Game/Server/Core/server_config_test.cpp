/*
 * Checks how configuration text turns into ServerOptions. Text is parsed by eng::cfg::Document,
 * apply_server_config copies the known keys into the options, and anchor_paths then moves relative
 * folders under a base folder. Unknown or misplaced keys must be reported without failing the
 * load, while an unreadable value must fail it. The identity file is tested through real files in
 * a temporary folder, since read_identity_file takes a path.
 */
#include "Game/Server/Core/server_config.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Tools/fixtures/temp_folder.h"

namespace {

// Returned by value because doc ends with this function. A parse failure is recorded here but does
// not stop the calling test.
eng::cfg::Section parse(const char* text) {
    eng::cfg::Document doc;
    EXPECT_TRUE(doc.parse(text));
    return doc.global();
}

TEST(ServerConfig, KeysNamedAfterTheOptionsFillThem) {
    lkvs::ServerOptions o;
    std::filesystem::path identity;
    std::string error;
    std::vector<std::string> unknown;
    ASSERT_TRUE(lkvs::apply_server_config(parse("name = Fort\nport = 27300\nslots = 32\nmin_kd = 1.5\n"
                                                "listed = no\nkesl = https://kesl.example/\n"
                                                "password =  two words \nidentity = key.cfg\n"
                                                "packs_dir = packs\nunknown = skipped\npasword = secret\n"
                                                "slotz = 4\n"),
                                          o, &identity, &error, &unknown))
        << error;
    // Skipped, and named in file order for the warning.
    EXPECT_EQ(unknown, (std::vector<std::string>{"unknown", "pasword", "slotz"}));
    EXPECT_EQ(o.name, "Fort");
    EXPECT_EQ(o.port, 27300);
    EXPECT_EQ(o.slots, 32);
    // A float comparison with tolerance, since the value comes from decimal text.
    EXPECT_FLOAT_EQ(o.min_kd, 1.5f);
    EXPECT_FALSE(o.listed);
    EXPECT_EQ(o.service_address, "https://kesl.example/");
    EXPECT_EQ(identity, "key.cfg");
    EXPECT_EQ(o.packs_dir, "packs");

    lkvs::anchor_paths(o, "/srv/game");
    EXPECT_EQ(o.packs_dir, std::filesystem::path("/srv/game/packs"));
    // The text never named accounts_dir, so this shows that a relative default is anchored like a
    // configured folder.
    EXPECT_EQ(o.accounts_dir, std::filesystem::path("/srv/game/accounts"));
    EXPECT_TRUE(o.client_data.empty());  // not set: stays empty
}

TEST(ServerConfig, KeysUnderASectionAreNamedNotTaken) {
    eng::cfg::Document doc;
    ASSERT_TRUE(doc.parse("name = Fort\nslotz = 4\n[server]\nslots = 32\nport = 27300\n[Extra]\nmotd = hi\n"));
    lkvs::ServerOptions o;
    std::string error;
    std::vector<std::string> unknown;
    ASSERT_TRUE(lkvs::apply_server_config(doc, o, nullptr, &error, &unknown)) << error;
    // The global key comes first, then the sectioned ones in file order. The section is reported
    // in lower case: [Extra] in the text becomes [extra] here.
    EXPECT_EQ(unknown, (std::vector<std::string>{"slotz", "[server] slots", "[server] port", "[extra] motd"}));
    EXPECT_EQ(o.name, "Fort");
    // Compared with freshly made options, so the test holds when the default changes; the 32 under
    // [server] must not have reached slots.
    EXPECT_EQ(o.slots, lkvs::ServerOptions{}.slots);
    EXPECT_EQ(o.port, lkvs::kDefaultPort);
    EXPECT_EQ(o.motd, lkvs::kDefaultMotd);

    // A file that starts with a section has no keys the server takes.
    ASSERT_TRUE(doc.parse("[server]\nname = Fort\n"));
    // The call appends to the list, so names from the first document would otherwise still be in
    // it.
    unknown.clear();
    ASSERT_TRUE(lkvs::apply_server_config(doc, o, nullptr, &error, &unknown)) << error;
    EXPECT_EQ(unknown, (std::vector<std::string>{"[server] name"}));
}

TEST(ServerConfig, ABadValueNamesItsKeyOnly) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"port = 70000\n", "the value of port does not read"},
        {"port = -1\n", "the value of port does not read"},
        {"slots = many\n", "the value of slots does not read"},
        {"slots = -4\n", "the value of slots does not read"},
        {"recordings_days = -1\n", "the value of recordings_days does not read"},
        {"min_kd = nan\n", "the value of min_kd does not read"},
        {"listed = perhaps\n", "the value of listed does not read"},
        {"server_id = 12x\n", "the value of server_id does not read"},
    };
    // Fresh options and a fresh error for each row, so no case can pass on what an earlier one
    // left.
    for (const auto& c : cases) {
        lkvs::ServerOptions o;
        std::string error;
        EXPECT_FALSE(lkvs::apply_server_config(parse(c.text), o, nullptr, &error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

TEST(ServerConfig, IdentityFile) {
    kv1::data::fixtures::TempFolder folder("lkvs-id");
    // Sixty-four characters that are all hex digits. Of the bad seeds below, "abc" is hex but too
    // short, and the row of 'z' has the right length but no hex digits. A server_id of 0 counts as
    // bad too.
    const std::string seed(64, 'a');
    const struct {
        std::string text;
        bool ok;
    } cases[] = {
        {"server_id = 31\nseed = " + seed + "\n", true},
        {"seed = " + seed + "\n", false},
        {"server_id = 31\nseed = abc\n", false},
        {"server_id = 31\nseed = " + std::string(64, 'z') + "\n", false},
        {"server_id = 0\nseed = " + seed + "\n", false},
    };
    for (const auto& c : cases) {
        const auto path = folder / "identity.cfg";
        // The stream is a temporary: it closes at the end of this statement, so the text is on
        // disk before it is read back. Opening it also empties what the previous case wrote.
        std::ofstream(path) << c.text;
        lkvs::ServerOptions o;
        std::string error;
        EXPECT_EQ(lkvs::read_identity_file(path, o, &error), c.ok) << c.text;
        // A failed read must not leave options that pass for a complete identity.
        EXPECT_EQ(o.has_identity(), c.ok);
        if (c.ok) {
            EXPECT_EQ(o.server_id, 31u);
        }
    }
    lkvs::ServerOptions o;
    std::string error;
    EXPECT_FALSE(lkvs::read_identity_file(folder / "missing.cfg", o, &error));
}

}  // namespace
