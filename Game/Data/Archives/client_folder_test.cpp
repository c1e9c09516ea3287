#include "Game/Data/Archives/client_folder.h"

#include <gtest/gtest.h>

#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/temp_folder.h"

namespace kv1::data {
namespace {

using fixtures::FolderBuilder;
using Bytes = std::vector<uint8_t>;

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

std::vector<std::string> keys_of(const std::vector<std::pair<std::string, EntryHandle>>& list) {
    std::vector<std::string> out;
    for (const auto& [key, handle] : list) out.push_back(key);
    return out;
}

TEST(ClientFolder, TheStandardFolderReadsBackWhole) {
    fixtures::TempFolder dir("client");
    FolderBuilder builder = fixtures::standard_client_folder();
    std::string error;
    ASSERT_TRUE(builder.write(dir.path(), &error)) << error;
    std::string report;
    EXPECT_TRUE(fixtures::verify_client_folder(builder, dir.path(), &report)) << report;

    ClientFolder folder;
    ASSERT_TRUE(folder.set_folder(dir.path()));
    EXPECT_TRUE(folder.folder().is_absolute());
    // Kinds without archives have no library, and every lookup through them is empty.
    EXPECT_EQ(folder.library(Kind::scr), nullptr);
    EXPECT_EQ(folder.library(Kind::clan), nullptr);
    EXPECT_EQ(folder.library(Kind(42)), nullptr);
    EXPECT_FALSE(folder.find(Kind::scr, "anything"));
    EXPECT_TRUE(folder.list(Kind::scr, "", "").empty());
    EXPECT_FALSE(folder.read(Kind::scr, make_entry_handle(0, 0)));
    EXPECT_EQ(folder.entry_name(Kind::scr, 0), "");

    // Area archives are taken in file-name order: a_base.kvf, then b_more.kvf.
    auto area = folder.library(Kind::area);
    ASSERT_TRUE(area);
    ASSERT_EQ(area->archives().size(), 2u);
    EXPECT_EQ(area->archives()[0]->path().filename(), "a_base.kvf");
    EXPECT_EQ(keys_of(folder.list(Kind::area, "", ".tga")),
              (std::vector<std::string>{"ground/town/level1/wall.tga", "object/barrel.tga"}));
    EXPECT_EQ(folder.library(Kind::area), area);  // built once
}

TEST(ClientFolder, RefusesFoldersWithoutAreaAndLobbyArchives) {
    fixtures::TempFolder dir("client");
    FolderBuilder good;
    good.add_entry(Kind::area, "a.kvf", "a.txt", bytes_of("a"));
    good.add_entry(Kind::lobby, "l.kvf", "l.txt", bytes_of("l"));
    std::string error;
    ASSERT_TRUE(good.write(dir / "good", &error)) << error;

    FolderBuilder no_lobby;
    no_lobby.add_entry(Kind::area, "a.kvf", "a.txt", bytes_of("a"));
    ASSERT_TRUE(no_lobby.write(dir / "no_lobby", &error));
    FolderBuilder empty_lobby = no_lobby;
    empty_lobby.add_file("lobby/readme.txt", bytes_of("not an archive"));
    ASSERT_TRUE(empty_lobby.write(dir / "empty_lobby", &error));
    // Upper-case folder and extension names are found as well.
    static const Bytes one = {1};
    const ArchiveSource sources[] = {{"A.TXT", one}};
    Bytes table = write_archive_table(sources).value;
    FolderBuilder upper;
    upper.add_file("AREA/BASE.KVF", table);
    upper.add_file("Lobby/Lobby.Kvf", table);
    ASSERT_TRUE(upper.write(dir / "upper", &error));

    ClientFolder folder;
    ASSERT_TRUE(folder.set_folder(dir / "good"));
    for (const char* bad : {"no_lobby", "empty_lobby", "missing"}) {
        EXPECT_FALSE(folder.set_folder(dir / bad)) << bad;
        EXPECT_EQ(folder.folder(), std::filesystem::absolute(dir / "good")) << bad;  // unchanged
    }
    EXPECT_FALSE(folder.set_folder(""));
    EXPECT_TRUE(folder.read(Kind::area, "A.TXT"));
    ASSERT_TRUE(folder.set_folder(dir / "upper"));
    auto bytes = folder.read(Kind::area, "a.txt");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, one);
}

// Later archives patch earlier ones: a key held by several archives is read from the last of
// them, through every lookup, and is never ambiguous. Only different keys can be.
TEST(RepeatedKeys, TheLastArchiveHoldingAKeyAnswersEveryLookup) {
    fixtures::TempFolder dir("repeats");
    FolderBuilder base;
    base.add_entry(Kind::area, "a.kvf", "Maps\\Town.map", bytes_of("town a"));
    base.add_entry(Kind::area, "a.kvf", "tex/rock.dds", bytes_of("rock a"));
    base.add_entry(Kind::area, "a.kvf", "twice.txt", bytes_of("first record"));
    base.add_entry(Kind::area, "a.kvf", "TWICE.TXT", bytes_of("second record"));
    base.add_entry(Kind::area, "a.kvf", "tex/pair.dds", bytes_of("pair dds"));
    base.add_entry(Kind::area, "b.kvf", "maps//town.map", bytes_of("town b"));
    base.add_entry(Kind::area, "b.kvf", "TEX\\ROCK.DDS", bytes_of("rock b"));
    base.add_entry(Kind::area, "b.kvf", "tex/pair.tga", bytes_of("pair tga"));
    base.add_entry(Kind::area, "c.kvf", "maps/town.map", bytes_of("town c"));
    base.add_entry(Kind::area, "c.kvf", "other.txt", bytes_of("other"));
    base.add_entry(Kind::lobby, "l.kvf", "l.txt", bytes_of("l"));
    std::string error;
    ASSERT_TRUE(base.write(dir / "base", &error)) << error;
    FolderBuilder packs;  // one pack's key in two pack archives
    packs.add_entry(Kind::area, "x001.kvf", "x/p1/paint/stripe.dds", bytes_of("stripe old"));
    packs.add_entry(Kind::area, "x002.kvf", "x/p1/paint/stripe.dds", bytes_of("stripe new"));
    ASSERT_TRUE(packs.write(dir / "packs", &error)) << error;

    ClientFolder folder;
    ASSERT_TRUE(folder.set_folder(dir / "base"));
    auto lib = folder.library(Kind::area);
    ASSERT_TRUE(lib);
    ASSERT_EQ(lib->archives().size(), 3u);
    auto text = [&](std::optional<EntryHandle> h) {
        if (!h) return std::string("<none>");
        auto bytes = lib->read(*h);
        return bytes ? std::string(bytes.value.begin(), bytes.value.end()) : std::string("<unreadable>");
    };

    EXPECT_EQ(text(lib->find("maps/town.map")), "town c");
    auto checked = lib->find_checked("MAPS/TOWN.MAP");
    ASSERT_TRUE(checked.ok()) << checked.text();
    EXPECT_EQ(text(checked.value), "town c");
    EXPECT_EQ(text(lib->find_loose("maps/town.map")), "town c");
    EXPECT_EQ(text(lib->find_loose("maps/town.xyz")), "town c");  // through the extension-less index
    EXPECT_EQ(text(lib->find("tex/rock.dds")), "rock b");         // the last archive holding it
    EXPECT_EQ(text(lib->find_loose("tex/rock")), "rock b");
    // Inside one archive the first record stays, as the archive's own find has it.
    EXPECT_EQ(text(lib->find("twice.txt")), "first record");
    EXPECT_EQ(lib->find("twice.txt"), make_entry_handle(0, *lib->archives()[0]->find("twice.txt")));
    EXPECT_FALSE(lib->find_loose("tex/pair.png"));  // two different keys: still ambiguous
    EXPECT_EQ(lib->list("maps/", "").size(), 3u);   // listing shows every holder

    EXPECT_EQ(text(folder.find(Kind::area, "Maps\\Town.MAP")), "town c");
    auto read = folder.read(Kind::area, "maps/town.map");
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(read->begin(), read->end()), "town c");
    EXPECT_EQ(text(folder.find_by_name(Kind::area, "town.map", "maps/")), "town c");
    EXPECT_EQ(text(folder.find_by_name(Kind::area, "rock.dds", "nowhere/")), "rock b");
    EXPECT_EQ(text(folder.find_by_name(Kind::area, "maps/town.map", "")), "town c");  // the whole key
    EXPECT_EQ(text(folder.find_loose(Kind::area, "tex/rock.png")), "rock b");
    EXPECT_FALSE(folder.find_loose(Kind::area, "tex/pair.png"));

    // A pack's key in two pack archives is one key, not two packs: the later archive answers
    // the search by file name, with or without the pack's scope.
    folder.set_pack_folder(dir / "packs");
    lib = folder.library(Kind::area);
    ASSERT_TRUE(lib);
    EXPECT_EQ(text(folder.find(Kind::area, "paint/stripe.dds")), "stripe new");
    EXPECT_EQ(text(folder.find_by_name(Kind::area, "stripe.dds", "")), "stripe new");
    EXPECT_EQ(text(folder.find_loose(Kind::area, "x/p1/paint/stripe.png")), "stripe new");
    PackScope scope("x/p1/maps/one.map");
    EXPECT_EQ(text(folder.find(Kind::area, "paint/stripe.dds")), "stripe new");
}

// Base folder: two area archives sharing one key; pack folder: two packs with the same file.
class Lookups : public ::testing::Test {
protected:
    void SetUp() override {
        FolderBuilder base;
        base.add_entry(Kind::area, "a.kvf", "Tex\\Wall.DDS", bytes_of("base wall a"));
        base.add_entry(Kind::area, "a.kvf", "tex/floor.tga", bytes_of("floor tga"));
        base.add_entry(Kind::area, "a.kvf", "tex/floor.dds", bytes_of("floor dds"));
        base.add_entry(Kind::area, "a.kvf", "tex/ceiling.jpg", bytes_of("ceiling"));
        base.add_entry(Kind::area, "a.kvf", "object/crate.dds", bytes_of("object crate"));
        base.add_entry(Kind::area, "a.kvf", "Z/crate.dds", bytes_of("z crate"));
        base.add_entry(Kind::area, "b.kvf", "tex/wall.dds", bytes_of("base wall b"));
        base.add_entry(Kind::area, "b.kvf", "crate.dds", bytes_of("bare crate"));
        base.add_entry(Kind::lobby, "l.kvf", "l.txt", bytes_of("l"));
        std::string error;
        ASSERT_TRUE(base.write(dir.path() / "base", &error)) << error;

        FolderBuilder packs;
        packs.add_entry(Kind::area, "x001.kvf", "x\\p1\\maps\\one.map", bytes_of("p1 map"));
        packs.add_entry(Kind::area, "x001.kvf", "x\\p1\\paint\\stripe.dds", bytes_of("p1 stripe"));
        packs.add_entry(Kind::area, "x001.kvf", "x\\p1\\object\\barrel.dds", bytes_of("p1 barrel"));
        packs.add_entry(Kind::area, "x002.kvf", "x\\p2\\maps\\two.map", bytes_of("p2 map"));
        packs.add_entry(Kind::area, "x002.kvf", "x\\p2\\paint\\stripe.dds", bytes_of("p2 stripe"));
        ASSERT_TRUE(packs.write(dir.path() / "packs", &error)) << error;
        ASSERT_TRUE(folder.set_folder(dir.path() / "base"));
    }

    std::string read_text(std::optional<EntryHandle> h) {
        if (!h) return "<none>";
        auto bytes = folder.read(Kind::area, *h);
        return bytes ? std::string(bytes->begin(), bytes->end()) : "<unreadable>";
    }

    fixtures::TempFolder dir{"lookups"};
    ClientFolder folder;
};

TEST_F(Lookups, LibraryFindsListsAndReads) {
    auto lib = folder.library(Kind::area);
    ASSERT_TRUE(lib);
    // "tex/wall.dds" lives in both archives: the later one answers, checked or not.
    auto wall = lib->find("TEX/WALL.dds");
    ASSERT_TRUE(wall);
    EXPECT_EQ(handle_archive(*wall), 1u);
    auto checked = lib->find_checked("tex/wall.dds");
    ASSERT_TRUE(checked.ok());
    EXPECT_EQ(checked.value, *wall);
    EXPECT_EQ(lib->find_checked("tex/none.dds").code, Result::entry_not_found);
    auto single = lib->find_checked("tex\\ceiling.jpg");
    ASSERT_TRUE(single.ok());
    EXPECT_EQ(lib->entry_key(single.value), "tex/ceiling.jpg");

    // Loose: the exact key first; else one key sharing the extension-less form.
    EXPECT_EQ(read_text(lib->find_loose("tex/ceiling.dds")), "ceiling");
    EXPECT_EQ(read_text(lib->find_loose("tex/floor.tga")), "floor tga");
    EXPECT_FALSE(lib->find_loose("tex/floor.png"));  // .tga and .dds: ambiguous
    EXPECT_EQ(read_text(lib->find_loose("tex/wall.png")), "base wall b");  // one key, two archives
    EXPECT_EQ(read_text(lib->find_loose("tex/ceiling")), "ceiling");

    EXPECT_EQ(keys_of(lib->list("TEX/", ".DDS")), (std::vector<std::string>{"tex/floor.dds", "tex/wall.dds", "tex/wall.dds"}));
    EXPECT_EQ(keys_of(lib->list("", "crate.dds")),
              (std::vector<std::string>{"crate.dds", "object/crate.dds", "z/crate.dds"}));
    EXPECT_TRUE(lib->list("zz", "").empty());

    EntryHandle bad_archive = make_entry_handle(9, 0), bad_entry = make_entry_handle(0, 99);
    EXPECT_EQ(lib->read(bad_archive).code, Result::entry_not_found);
    EXPECT_EQ(lib->read(bad_entry).code, Result::entry_not_found);
    EXPECT_EQ(lib->entry_key(bad_entry), "");
    EXPECT_EQ(folder.entry_name(Kind::area, bad_archive), "");
    EXPECT_FALSE(folder.read(Kind::area, bad_archive));
}

TEST_F(Lookups, FindByNamePrefersThePrefix) {
    EXPECT_EQ(read_text(folder.find_by_name(Kind::area, "CRATE.dds", "object/")), "object crate");
    EXPECT_EQ(read_text(folder.find_by_name(Kind::area, "crate.dds", "nowhere/")), "object crate");  // first in key order
    EXPECT_EQ(read_text(folder.find_by_name(Kind::area, "crate.dds", "Z/")), "z crate");
    EXPECT_EQ(read_text(folder.find_by_name(Kind::area, "ceiling.jpg", "")), "ceiling");
    EXPECT_FALSE(folder.find_by_name(Kind::area, "nothing.dds", ""));
    // With no entry under a folder, the whole key itself.
    EXPECT_EQ(read_text(folder.find_by_name(Kind::area, "tex/ceiling.jpg", "x")), "ceiling");
}

TEST_F(Lookups, PackScopeDecidesWhichPackEntriesAThreadSees) {
    // Without packs nothing answers for a bare pack file name.
    EXPECT_FALSE(folder.find(Kind::area, "paint/stripe.dds"));
    folder.set_pack_folder(dir.path() / "packs");
    auto lib = folder.library(Kind::area);
    ASSERT_TRUE(lib);
    EXPECT_EQ(lib->archives().size(), 4u);
    EXPECT_FALSE(folder.is_pack_archive(Kind::area, 1));
    EXPECT_TRUE(folder.is_pack_archive(Kind::area, 2));
    EXPECT_TRUE(folder.is_pack_archive(Kind::area, 3));
    EXPECT_FALSE(folder.is_pack_archive(Kind::area, 4));
    EXPECT_FALSE(folder.is_pack_archive(Kind::lobby, 0));

    // Listing ignores scopes; exact keys are always visible.
    EXPECT_EQ(folder.list(Kind::area, "x/", "stripe.dds").size(), 2u);
    EXPECT_EQ(read_text(folder.find(Kind::area, "x/p2/paint/stripe.dds")), "p2 stripe");
    // No scope: both packs answer for the bare name, so neither does; one pack has a barrel.
    EXPECT_FALSE(folder.find(Kind::area, "paint/stripe.dds"));
    EXPECT_EQ(read_text(folder.find(Kind::area, "object/barrel.dds")), "p1 barrel");

    // Two threads, each in its own pack's scope, look the same name up at the same time.
    std::latch ready(2);
    std::string seen[2], barrel[2], by_name[2];
    auto worker = [&](int i, const char* map_key) {
        PackScope scope(map_key);
        ready.arrive_and_wait();
        for (int round = 0; round < 200; ++round) {
            seen[i] = read_text(folder.find(Kind::area, "paint/stripe.dds"));
            barrel[i] = read_text(folder.find(Kind::area, "object/barrel.dds"));
            by_name[i] = read_text(folder.find_by_name(Kind::area, "stripe.dds", ""));
        }
    };
    std::thread a(worker, 0, "X/P1/Maps/One.map"), b(worker, 1, "x/p2/maps/two.map");
    a.join();
    b.join();
    EXPECT_EQ(seen[0], "p1 stripe");
    EXPECT_EQ(seen[1], "p2 stripe");
    EXPECT_EQ(barrel[0], "p1 barrel");
    EXPECT_EQ(barrel[1], "<none>");  // another pack's file is not visible
    EXPECT_EQ(by_name[0], "p1 stripe");
    EXPECT_EQ(by_name[1], "p2 stripe");
    EXPECT_EQ(current_pack_scope(), "");

    // The scope comes back on every way out, and a base key clears it.
    {
        PackScope outer("x/p1/maps/one.map");
        try {
            PackScope inner("ground/town.map");
            EXPECT_EQ(current_pack_scope(), "");
            throw std::runtime_error("load failed");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(current_pack_scope(), "x/p1/");
    }
    EXPECT_EQ(current_pack_scope(), "");

    // Unmounting drops the pack archives.
    folder.set_pack_folder("");
    EXPECT_EQ(folder.library(Kind::area)->archives().size(), 2u);
    EXPECT_FALSE(folder.find(Kind::area, "x/p1/maps/one.map"));
    EXPECT_FALSE(folder.is_pack_archive(Kind::area, 2));
}

TEST_F(Lookups, LooseLookupsHonourTheScope) {
    folder.set_pack_folder(dir.path() / "packs");
    EXPECT_EQ(read_text(folder.find_loose(Kind::area, "x/p1/paint/stripe.png")), "p1 stripe");
    PackScope scope("x/p2/maps/two.map");
    // Another pack's entry is not visible to a loose lookup either.
    EXPECT_FALSE(folder.find_loose(Kind::area, "x/p1/paint/stripe.png"));
    EXPECT_EQ(read_text(folder.find_loose(Kind::area, "x/p2/paint/stripe.tga")), "p2 stripe");
    EXPECT_EQ(read_text(folder.find_loose(Kind::area, "tex/ceiling.png")), "ceiling");
}

}  // namespace
}  // namespace kv1::data
