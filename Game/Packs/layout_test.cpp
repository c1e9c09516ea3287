/*
 * Lays small packs out in real temporary folders and checks the result through the file tree, the
 * archive reader and the client's look-ups. The helpers write a pack's bytes from a list of names,
 * parse them as a loaded pack and list what stands on disk. The fixture gives each of its tests a
 * new private folder and an error text, and removes the folder afterwards. Further tests cover
 * failures with their exact messages, links that must not be followed, and the state a moved-from
 * pack is left in.
 */
#include "Game/Packs/layout.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Engine/Core/files.h"
#include "Game/Data/Archives/client_folder.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/pack_writer.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkv::pack {
namespace {

namespace fs = std::filesystem;
using kv1::data::Kind;
using kv1::data::fixtures::PackEntry;
using kv1::data::fixtures::PackContents;

std::vector<uint8_t> text_bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The bytes are stored before parsing, so the file table's offsets refer to the copy the result
// carries. A parse failure is reported but does not stop the test, as EXPECT is used in a function
// that returns a value.
LoadedPack load(const PackContents& contents) {
    LoadedPack loaded;
    loaded.bytes = kv1::data::fixtures::write_pack(contents);
    std::string error;
    EXPECT_TRUE(Pack::parse(loaded.bytes, loaded.pack, &error, true)) << error;
    loaded.sha256 = sha256_hex(loaded.bytes);
    return loaded;
}

// Each file's content is its pack's id, a colon and its name, so two packs with the same
// "gun/icon.tga" still hold different bytes and a read shows which pack answered.
PackContents pack_with(const std::string& id, std::vector<std::pair<uint8_t, std::string>> files) {
    PackContents contents;
    contents.id = id;
    for (const auto& [library, name] : files)
        contents.files.push_back({library, "x/" + id + "/" + name, text_bytes(id + ":" + name), {}, {}, false});
    return contents;
}

// Every file below the folder, "/"-separated and relative to it.
std::set<std::string> tree(const fs::path& folder) {
    // Folders are listed as well as files, so an empty leftover folder would show up. The iterator
    // does not enter linked folders by default, and the set makes the order of the walk
    // irrelevant.
    std::set<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        out.insert(fs::relative(entry.path(), folder).generic_string());
    return out;
}

// lstat reports on a link itself rather than its target. The mask drops the file type bits and
// keeps the permissions, so a private folder compares equal to 0700.
mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// If SetUp fails its assertion, the test body is skipped but TearDown still runs; remove_tree then
// gets an empty path and does nothing.
class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = make_layout_folder(&error);
        ASSERT_FALSE(folder.empty()) << error;
    }
    void TearDown() override { remove_tree(folder); }

    std::string error;
    fs::path folder;
};

TEST_F(LayoutTest, ArchivesAreReadBackUnderTheirKeysAndScopes) {
    std::vector<LoadedPack> packs;
    // Library numbers differ from the data layer's kind numbers (sound is 3 here, 6 there).
    packs.push_back(load(pack_with("alpha", {{1, "gun/icon.tga"}, {1, "gun/ak.lma"}, {0, "map/a.val"}})));
    // Beta is second, so its archives are x002 even in "sound" and "menu", where alpha has no
    // files: the number is the pack's position, not a count per library. Beta has no area file and
    // so gets no archive there.
    packs.push_back(load(pack_with("beta", {{1, "gun/icon.tga"}, {3, "shot.wav"}, {6, "ui/big.png"}})));
    ASSERT_TRUE(lay_out(folder, packs, &error)) << error;

    EXPECT_EQ(tree(folder), (std::set<std::string>{
                                "area", "area/x001.kvf", "weapon", "weapon/x001.kvf",
                                "weapon/x002.kvf", "sound", "sound/x002.kvf", "menu",
                                "menu/x002.kvf"}));
    EXPECT_EQ(mode_of(folder), 0700u);  // laying out keeps the folder private

    // One archive keeps its pack's file-table order and names every entry by its key.
    auto weapons = kv1::data::Archive::open(folder / "weapon" / "x001.kvf");
    ASSERT_TRUE(weapons);
    ASSERT_EQ(weapons->entry_count(), 2u);
    EXPECT_EQ(weapons->entries()[0].key, "x/alpha/gun/icon.tga");
    EXPECT_EQ(weapons->entries()[1].key, "x/alpha/gun/ak.lma");

    // The base folder holds none of the keys in the cases below, so a read that succeeds must have
    // been answered from the laid-out packs.
    kv1::data::fixtures::TempFolder dir{"layout_base"};
    kv1::data::fixtures::FolderBuilder base;
    base.add_entry(Kind::area, "a.kvf", "ground/wall.dds", {1});
    base.add_entry(Kind::lobby, "l.kvf", "l.txt", {1});
    ASSERT_TRUE(base.write(dir.path(), &error)) << error;
    kv1::data::ClientFolder client;
    ASSERT_TRUE(client.set_folder(dir.path()));
    client.set_pack_folder(folder);

    struct Case {
        Kind kind;
        const char* key;
        const char* content;
    };
    const Case cases[] = {
        {Kind::weapon, "x/alpha/gun/icon.tga", "alpha:gun/icon.tga"},
        {Kind::weapon, "x/alpha/gun/ak.lma", "alpha:gun/ak.lma"},
        {Kind::area, "x/alpha/map/a.val", "alpha:map/a.val"},
        {Kind::weapon, "x/beta/gun/icon.tga", "beta:gun/icon.tga"},
        {Kind::sound, "x/beta/shot.wav", "beta:shot.wav"},
        {Kind::menu, "X/Beta/UI/Big.PNG", "beta:ui/big.png"},  // looked up in any case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const auto bytes = client.read(c.kind, c.key);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(*bytes, text_bytes(c.content));
    }
    EXPECT_FALSE(client.read(Kind::sound, "x/alpha/gun/icon.tga"));  // only in its own library

    // A short name reaches the file of the pack whose scope the thread is in, and no other's.
    for (const char* id : {"alpha", "beta"}) {
        // Built inside the loop body, so one pack's scope is destroyed before the next one is
        // made.
        kv1::data::PackScope scope(std::string("x/") + id + "/map.val");
        const auto bytes = client.read(Kind::weapon, "gun/icon.tga");
        ASSERT_TRUE(bytes) << id;
        EXPECT_EQ(*bytes, text_bytes(std::string(id) + ":gun/icon.tga"));
    }
    {
        kv1::data::PackScope scope("x/beta/map.val");
        EXPECT_FALSE(client.read(Kind::weapon, "gun/ak.lma"));  // alpha's, not visible to beta
    }
}

TEST_F(LayoutTest, EarlierContentGoesButTheFolderStays) {
    // The new set has one pack and writes only x001, so an x009 from an earlier set would survive
    // if lay_out merely overwrote files. The exact tree comparison below catches that, and the
    // loose file and the link too.
    ASSERT_TRUE(eng::fs::write_atomic(folder / "weapon" / "x009.kvf", text_bytes("old")));
    ASSERT_TRUE(eng::fs::write_atomic(folder / "stale.txt", text_bytes("old")));
    // A link inside the folder is removed, not followed: what it points at is not ours.
    kv1::data::fixtures::TempFolder outside{"layout_outside"};
    ASSERT_TRUE(eng::fs::write_atomic(outside / "keep.txt", text_bytes("keep")));
    fs::create_directory_symlink(outside.path(), folder / "area");

    std::vector<LoadedPack> packs;
    packs.push_back(load(pack_with("solo", {{1, "a.lma"}, {1, "b.lma"}})));
    ASSERT_TRUE(lay_out(folder, packs, &error)) << error;
    EXPECT_EQ(tree(folder), (std::set<std::string>{"weapon", "weapon/x001.kvf"}));
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(eng::fs::read_text(outside / "keep.txt").value_or(""), "keep");

    // An empty set leaves an empty folder.
    ASSERT_TRUE(lay_out(folder, {}, &error)) << error;
    // With no packs the writing loop never runs, but prepare_folder has already cleared the
    // folder.
    EXPECT_TRUE(fs::is_empty(folder));

    // A missing folder is made with its parents.
    ASSERT_TRUE(lay_out(folder / "deeper" / "still", packs, &error)) << error;
    EXPECT_TRUE(fs::exists(folder / "deeper" / "still" / "weapon" / "x001.kvf"));
}

TEST_F(LayoutTest, FailuresNameThePackAndTheReason) {
    LoadedPack past_end = load(pack_with("cut", {{1, "a.lma"}}));
    // Cut one byte after the file's start: the offset is still inside the pack, so the refusal has
    // to come from comparing the lengths, one byte left against the nine of "cut:a.lma".
    past_end.bytes.resize(past_end.pack.files[0].offset + 1);
    LoadedPack empty_past_end;  // a file of no bytes that still lies past the end
    empty_past_end.pack.id = "hollow";
    // The pack has no bytes at all and the file claims none, so a comparison of sizes alone could
    // match 0 with 0. The separate test of offset 100 against the pack's size refuses it.
    empty_past_end.pack.files.push_back({Library::Weapon, "x/hollow/a.lma", 100, 0, {}});
    LoadedPack long_name;  // longer than an archive name may be
    long_name.pack.id = "wide";
    long_name.bytes = {1, 2};
    // The key is 7 + 121 = 128 characters. The pack is filled in by hand instead of parsed, so the
    // refusal comes from writing the archive head.
    long_name.pack.files.push_back({Library::Menu, "x/wide/" + std::string(121, 'n'), 0, 2, {}});

    struct Case {
        const char* what;
        LoadedPack* pack;
        const char* message;
    };
    const Case cases[] = {
        {"runs past", &past_end, "cut: a file that runs past the pack's end"},
        {"empty past", &empty_past_end, "hollow: a file that runs past the pack's end"},
        {"long name", &long_name, "wide: its files cannot be laid out: malformed record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<LoadedPack> packs;
        // A good pack goes first, so the message must name the second pack and not simply the
        // first in the list. The earlier error text shows that a failure replaces what was there.
        packs.push_back(load(pack_with("first", {{1, "a.lma"}})));
        packs.push_back(std::move(*c.pack));
        error = "earlier text";
        EXPECT_FALSE(lay_out(folder, packs, &error));
        EXPECT_EQ(error, c.message);
    }

    error.clear();
    EXPECT_FALSE(lay_out({}, {}, &error));
    EXPECT_EQ(error, "there is nowhere to lay the packs out");

    // Something that is not a folder where the library's folder goes.
    std::vector<LoadedPack> packs;
    packs.push_back(load(pack_with("blocked", {{3, "s.wav"}})));
    ASSERT_TRUE(lay_out(folder, {}, &error));
    // "f" is a plain file, so no folder can be made beneath it and lay_out stops in
    // prepare_folder, before any pack is named.
    ASSERT_TRUE(eng::fs::write_atomic(folder / "x" / "f", text_bytes("x")));
    EXPECT_FALSE(lay_out(folder / "x" / "f" / "below", packs, &error));
    EXPECT_EQ(error, "the packs' folder cannot be made");

    // A folder the archives cannot be written into (permissions do not bind the superuser).
    if (::geteuid() != 0) {
        // The folder is emptied while it is still writable. Otherwise clearing the leftover "x"
        // would fail first and give the message about the folder, not the one about the pack's
        // files.
        ASSERT_TRUE(lay_out(folder, {}, &error));
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(lay_out(folder, packs, &error));
        fs::permissions(folder, fs::perms::owner_all);
        EXPECT_EQ(error, "blocked: its files cannot be written: is the disk full?");
    }
}

TEST(Layout, FoldersArePrivateAndRemovedWithoutFollowingLinks) {
    kv1::data::fixtures::TempFolder outside{"layout_outside"};
    ASSERT_TRUE(eng::fs::write_atomic(outside / "keep.txt", text_bytes("keep")));

    std::string error;
    const fs::path a = make_layout_folder(&error);
    const fs::path b = make_layout_folder(&error);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path(), fs::temp_directory_path());
    EXPECT_EQ(mode_of(a), 0700u);
    EXPECT_TRUE(fs::is_empty(a));

    ASSERT_TRUE(eng::fs::write_atomic(a / "weapon" / "x001.kvf", text_bytes("x")));
    fs::create_directory_symlink(outside.path(), a / "link");
    remove_tree(a);
    remove_tree(b);
    remove_tree({});
    // symlink_status does not follow links, so even a dangling link left at the path would count
    // as still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(a)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(b)));
    EXPECT_EQ(eng::fs::read_text(outside / "keep.txt").value_or(""), "keep");

    // Where no folder can be made, nothing is returned and the reason is given.
    const char* old = std::getenv("TMPDIR");
    // Copied into a string because setenv may invalidate the pointer getenv returned. TMPDIR is
    // put back before the checks, so later tests find the usual temporary folder.
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", (outside.path() / "missing").c_str(), 1);
    const fs::path none = make_layout_folder(&error);
    if (old) ::setenv("TMPDIR", saved.c_str(), 1); else ::unsetenv("TMPDIR");
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(error, "the packs' folder cannot be made");
}

TEST(LoadedPack, MovesLeaveAFreshPack) {
    LoadedPack a = load(pack_with("moved", {{1, "a.lma"}}));
    // A fresh pack has version 1, so 7 makes it visible both that the value moved along and that
    // the source was reset.
    a.pack.version = 7;
    const size_t size = a.bytes.size();
    LoadedPack b(std::move(a));
    EXPECT_EQ(b.pack.id, "moved");
    EXPECT_EQ(b.pack.version, 7u);
    EXPECT_EQ(b.bytes.size(), size);
    EXPECT_EQ(b.sha256.size(), 64u);
    for (const LoadedPack* p : {&a}) {
        EXPECT_TRUE(p->pack.id.empty());
        EXPECT_EQ(p->pack.version, 1u);
        EXPECT_EQ(p->pack.format, 1u);
        EXPECT_TRUE(p->pack.files.empty());
        EXPECT_TRUE(p->sha256.empty());
        EXPECT_TRUE(p->bytes.empty());
    }
    // The constructor was covered above; this takes the assignment operator, which has its own
    // code for resetting the source.
    LoadedPack c;
    c = std::move(b);
    EXPECT_EQ(c.pack.id, "moved");
    EXPECT_TRUE(b.pack.id.empty());
    EXPECT_TRUE(b.bytes.empty());
}

}  // namespace
}  // namespace lkv::pack
