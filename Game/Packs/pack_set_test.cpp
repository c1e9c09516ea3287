/*
 * Checks that packs are accepted or refused with the exact message, and what is left in the target
 * afterwards. Packs are built in memory by the fixture writer, then go through load_and_check as
 * bytes, or through a temporary folder into load_pack_file and load_pack_files; the set rules of
 * check_all run mostly on hand-filled LoadedPacks, since they need no real container. Targets
 * often start out holding marker values and error strings start as "stale", so a test can tell a
 * value that was written from one that was left alone. The in-memory result serves as the
 * reference for loading one file, and loading one file is the reference for loading a set.
 */
#include "Game/Packs/pack_set.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Engine/Core/files.h"
#include "Game/Packs/content_rules.h"
#include "Game/Packs/manifest.h"
#include "Tools/fixtures/pack_writer.h"
#include "Tools/fixtures/pictures.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkv::pack {
namespace {

namespace fs = std::filesystem;
namespace fx = kv1::data::fixtures;
using Bytes = std::vector<uint8_t>;

// What a failed load leaves behind, so a test can tell "untouched" from "reset".
LoadedPack marked() {
    // The id, digest and bytes are all set, so that a reset of one of them alone is enough to make
    // untouched() fail. None of these values could come from a pack the tests build: their packs
    // have other ids, and a digest is 64 characters.
    LoadedPack pack;
    pack.pack.id = "marker";
    pack.sha256 = "old";
    pack.bytes = {1, 2, 3};
    return pack;
}

// Holds only while marked() and this agree on the three values; change them together.
bool untouched(const LoadedPack& p) {
    return p.pack.id == "marker" && p.sha256 == "old" && p.bytes == Bytes{1, 2, 3};
}

// Adds one file behind those of the sample pack, so the container stays well formed and a refusal
// comes from the added file's key, kind or content. The key is made by pack_key from the pack's
// own id: "a.png" becomes x/mypack/a.png.
fx::PackContents with_file(uint8_t library, const std::string& name, Bytes bytes) {
    fx::PackContents contents = fx::sample_pack_contents();
    contents.files.push_back({library, fx::pack_key(contents, name), std::move(bytes), {}, {}, false});
    return contents;
}

// A checked pack made straight from builder contents.
LoadedPack checked(const fx::PackContents& contents) {
    // A refusal here is reported but does not stop the test, because the function returns a value
    // and gtest's ASSERT macros need a void one. The caller then goes on with whatever the failed
    // load left.
    LoadedPack out;
    std::string error;
    EXPECT_TRUE(load_and_check(fx::write_pack(contents), out, &error)) << error;
    return out;
}

// The definitions go in as raw text. load_and_check does not parse them, so a pack with text that
// breaks the definitions rules can still be loaded and is refused later, by check_all.
fx::PackContents pack_called(const std::string& id, const std::string& definitions = "{}") {
    fx::PackContents contents;
    contents.id = id;
    contents.definitions = definitions;
    return contents;
}

TEST(PackLoad, GoodPackKeepsItsBytesAndDigest) {
    // Small and large, so the digest is taken both after the checks and beside them.
    for (uint64_t pad : {uint64_t(0), uint64_t(3) << 20, kMaxPackBytes}) {
        fx::PackContents contents = fx::sample_pack_contents();
        // The padding sets the length of the whole file, so the rounds cover the bare sample, 3
        // MiB, and the largest size that is still accepted.
        contents.pad_to = pad;
        const Bytes bytes = fx::write_pack(contents);
        LoadedPack out = marked();
        std::string error = "stale";
        // load_and_check takes its bytes by value and moves them on, so passing the const vector
        // makes a copy and leaves the original to compare with below.
        ASSERT_TRUE(load_and_check(bytes, out, &error)) << error;
        EXPECT_EQ(out.pack.id, "mypack");
        EXPECT_EQ(out.pack.files.size(), 2u);
        EXPECT_EQ(out.bytes, bytes);
        EXPECT_EQ(out.sha256, sha256_hex(bytes));
    }
}

// Each broken container and each content rule reaches the caller with its own message, and a
// refused pack keeps neither its bytes nor a digest.
TEST(PackLoad, RefusalsGiveTheRulesMessage) {
    using F = fx::PackFault;
    // The message is compared whole, so a change to the wording of a rule has to be made here as
    // well.
    struct Case {
        std::string what;
        Bytes bytes;
        std::string message;
    };
    // The rows from write_broken_pack break the container itself; those from with_file are
    // well-formed containers whose added file breaks a rule on keys or contents. The order of the
    // rows does not matter, as each is loaded into a fresh target.
    std::vector<Case> cases = {
        {"over 50 MiB", fx::write_broken_pack(F::OverSize), "a pack over 50 MB (DL-6)"},
        {"short", fx::write_broken_pack(F::Short), "not a pack (it is no LKVPACK1 file)"},
        {"format", fx::write_broken_pack(F::Format), "a pack of another format (2)"},
        {"table end", fx::write_broken_pack(F::TableEndPastEnd), "a pack whose table runs past its end"},
        {"id", fx::write_broken_pack(F::IdCharacter), "a pack id that breaks the rules (NM-9): [a-z0-9_], 3 to 24"},
        {"definitions size", fx::write_broken_pack(F::DefinitionsOver), "a pack whose definitions run past its end"},
        {"4,097 files", fx::write_broken_pack(F::TooManyFiles), "a pack with more files than one may hold (SC-2)"},
        {"row", fx::write_broken_pack(F::Library), "a pack whose table is broken"},
        {"key", fx::write_broken_pack(F::KeyOutside), "a key outside x/mypack/ (NM-1): x/other/icon.tga"},
        {"duplicate key", fx::write_broken_pack(F::DuplicateKey), "a pack with the same file twice: x/mypack/icon.tga"},
        {"offset wraps", fx::write_broken_pack(F::OffsetWraps), "a file that runs past the pack's end: x/mypack/icon.tga"},
        {"flipped hash", fx::write_broken_pack(F::FlippedHash),
         "a file that is not what its table says (its SHA-256): x/mypack/icon.tga"},
        {"table length", fx::write_broken_pack(F::TableLonger), "a pack whose table is longer than it says"},
        {"dot segment", fx::write_pack(with_file(6, "a/./b.png", fx::png(fx::gradient(4, 4, 1, false)))),
         "a key that tries to leave its folder (SC-3): x/mypack/a/./b.png"},
        {"kind", fx::write_pack(with_file(6, "a.wav", fx::wav(1))),
         "a.wav is not a kind of file the menu library holds (PK-1: packs are data only)"},
        {"picture header", fx::write_pack(with_file(5, "a.png", fx::tga(fx::gradient(4, 4, 1, false), 2))),
         "a.png is not the picture its name says (SC-1)"},
        {"picture side", fx::write_pack(with_file(4, "a.tga", [] {
             // A TGA holds its width in bytes 12 and 13, low byte first: 0x01 and 0x10 give
             // 0x1001, which is 4097, one more than kMaxPictureSide. The height in byte 14 is 1.
             // No pixels follow the 18 bytes, so the refusal must come from the header's numbers
             // alone.
             Bytes tga(18, 0);
             tga[2] = 2, tga[12] = 0x01, tga[13] = 0x10, tga[14] = 1, tga[16] = 32;  // 4097 x 1
             return tga;
         }())),
         "a.tga is 4097 x 1: a picture is at most 4096 a side (SC-2)"},
        {"sound size", fx::write_pack(with_file(3, "s.wav", Bytes(kMaxSoundBytes + 1, 0))),
         "s.wav is over 8 MB: too long a sound (SC-2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadedPack out = marked();
        std::string error = "stale";
        EXPECT_FALSE(load_and_check(c.bytes, out, &error));
        EXPECT_EQ(error, c.message);
        EXPECT_TRUE(out.sha256.empty());
        EXPECT_TRUE(out.bytes.empty());
        // What replaces the marker is left open: depending on how far the parser came, the target
        // may hold an empty or a partly filled container. The old id must not survive, or a caller
        // could take the refused pack for the one loaded before.
        EXPECT_NE(out.pack.id, "marker");
        // The error pointer may be null, and the answer must then be the same.
        LoadedPack quiet;
        EXPECT_FALSE(load_and_check(c.bytes, quiet, nullptr));
    }
    // The same limits just inside pass.
    LoadedPack out;
    std::string error;
    // Exactly kMaxSoundBytes is allowed and one byte more is refused above. The content is all
    // zeros, which is no WAV header, so the size is what decides here.
    EXPECT_TRUE(load_and_check(fx::write_pack(with_file(3, "s.wav", Bytes(kMaxSoundBytes, 0))), out, &error)) << error;
}

TEST(PackLoad, FilesAreSizedBeforeTheyAreRead) {
    fx::TempFolder dir{"pack_load"};
    const fs::path exact = dir / "exact.lkvpack", over = dir / "over.lkvpack";
    fx::PackContents contents = fx::sample_pack_contents();
    // Padded to exactly the limit, to show that it is inclusive; the second file is over it.
    contents.pad_to = kMaxPackBytes;
    ASSERT_TRUE(eng::fs::write_atomic(exact, fx::write_pack(contents)));
    ASSERT_TRUE(eng::fs::write_atomic(over, fx::write_broken_pack(fx::PackFault::OverSize)));

    LoadedPack out;
    std::string error;
    ASSERT_TRUE(load_pack_file(exact, out, &error)) << error;
    EXPECT_EQ(out.bytes.size(), kMaxPackBytes);
    EXPECT_EQ(out.sha256.size(), 64u);

    // A file refused by its size never reaches the checks, which would have reset the target.
    struct Case {
        fs::path path;
        const char* message;
    };
    // The over-size file gives the same message as the check in memory does, but here it must come
    // from the size on disk. That the target keeps its marker is the proof, since load_and_check
    // resets it on the same fault.
    const Case cases[] = {
        {over, "a pack over 50 MB (DL-6)"},
        {dir / "missing.lkvpack", "it cannot be read"},
        {dir.path(), "it cannot be read"},  // a folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        LoadedPack target = marked();
        error = "stale";
        EXPECT_FALSE(load_pack_file(c.path, target, &error));
        EXPECT_EQ(error, c.message);
        EXPECT_TRUE(untouched(target));
    }

    if (::geteuid() != 0) {  // root reads anything
        const fs::path locked = dir / "locked.lkvpack";
        ASSERT_TRUE(eng::fs::write_atomic(locked, fx::write_pack(fx::sample_pack_contents())));
        // The size of such a file can still be asked, so this reaches the opening of the file, a
        // later step than the missing file does. The target must be left alone there too.
        fs::permissions(locked, fs::perms::none);
        LoadedPack target = marked();
        EXPECT_FALSE(load_pack_file(locked, target, &error));
        EXPECT_EQ(error, "it cannot be read");
        EXPECT_TRUE(untouched(target));
    }
    // A broken pack on disk gives the checks' message.
    const fs::path broken = dir / "broken.lkvpack";
    ASSERT_TRUE(eng::fs::write_atomic(broken, fx::write_broken_pack(fx::PackFault::FlippedHash)));
    EXPECT_FALSE(load_pack_file(broken, out, &error));
    EXPECT_EQ(error, "a file that is not what its table says (its SHA-256): x/mypack/icon.tga");
}

// Compares all that a load fills in, including what a failed one leaves behind. The digests of the
// rows are compared as well as the file's own.
void expect_same(const LoadedPack& a, const LoadedPack& b) {
    EXPECT_EQ(a.pack.format, b.pack.format);
    EXPECT_EQ(a.pack.id, b.pack.id);
    EXPECT_EQ(a.pack.version, b.pack.version);
    EXPECT_EQ(a.pack.definitions, b.pack.definitions);
    // Must be an ASSERT: the loop indexes both lists by the length of the first. It leaves this
    // helper only, so the calling test goes on with its next case.
    ASSERT_EQ(a.pack.files.size(), b.pack.files.size());
    for (size_t i = 0; i < a.pack.files.size(); ++i) {
        const PackFile &x = a.pack.files[i], &y = b.pack.files[i];
        EXPECT_TRUE(x.library == y.library && x.key == y.key && x.offset == y.offset && x.size == y.size &&
                    x.sha256 == y.sha256)
            << "row " << i;
    }
    EXPECT_EQ(a.sha256, b.sha256);
    EXPECT_TRUE(a.bytes == b.bytes);
}

// Big files are checked while they are still being read; whatever the pack holds, the answer,
// the message and what is left in the target are those of checking the same bytes in memory.
// The large cases put the fault behind megabytes of other files, or make the parser read past
// what the header claims for the table.
TEST(PackLoad, LoadingAFileAgreesWithCheckingItsBytes) {
    using F = fx::PackFault;
    const uint64_t big = uint64_t(3) << 20;
    // Builds a 4 MiB pack whose first file is 3 MiB long, so the sample's own files lie behind it.
    // The change runs last, which lets it reach those files through files.back() and override
    // pad_to or table_end after they are set; moving it earlier would undo some of the cases.
    auto large = [&](auto change) {
        fx::PackContents contents = fx::sample_pack_contents();
        contents.files.insert(contents.files.begin(),
                              {3, fx::pack_key(contents, "long.wav"), fx::wav(1), {}, {}, false});
        contents.files.front().bytes.resize(big, 0x5a);  // its size is not looked at by the rules
        contents.pad_to = big + (1 << 20);
        change(contents);
        return fx::write_pack(contents);
    };
    struct Case {
        std::string what;
        Bytes bytes;
        std::string message;  // empty: the pack passes
    };
    std::vector<Case> cases = {
        {"good", large([](fx::PackContents&) {}), ""},
        {"longest definitions and keys", large([](fx::PackContents& c) {
             // Spaces alone are no JSON, yet this pack must load, because reading the definitions
             // is left to check_all. The keys run from 114 to 116 characters ("x/mypack/" is 9,
             // then 100, one to three digits and ".val"), so 200 of them add about 23,000 bytes to
             // the table and push its end far into the file.
             c.definitions.assign(kMaxDefinitionsBytes, ' ');
             for (int i = 0; i < 200; ++i)
                 c.files.push_back({0, fx::pack_key(c, std::string(100, 'k') + std::to_string(i) + ".val"), Bytes(10, 1), {}, {}, false});
         }), ""},
        {"late flipped hash", large([](fx::PackContents& c) { c.files.back().wrong_hash = true; }),
         "a file that is not what its table says (its SHA-256): x/mypack/ground/arena.val"},
        {"first file's hash", large([](fx::PackContents& c) { c.files.front().wrong_hash = true; }),
         "a file that is not what its table says (its SHA-256): x/mypack/long.wav"},
        {"late key", large([](fx::PackContents& c) { c.files.back().key = "x/other/z.val"; }),
         "a key outside x/mypack/ (NM-1): x/other/z.val"},
        {"table longer than it says", large([](fx::PackContents& c) { c.table_end = 64; }),
         "a pack whose table is longer than it says"},
        {"table to the end", large([](fx::PackContents& c) { c.table_end = uint32_t(c.pad_to); }),
         "a file that runs past the pack's end: x/mypack/long.wav"},
        {"late picture header", large([](fx::PackContents& c) {
             c.files.push_back({5, fx::pack_key(c, "a.png"), fx::tga(fx::gradient(4, 4, 1, false), 2), {}, {}, false});
         }),
         "a.png is not the picture its name says (SC-1)"},
        {"sound size", fx::write_pack(with_file(3, "s.wav", Bytes(kMaxSoundBytes + 1, 0))),
         "s.wav is over 8 MB: too long a sound (SC-2)"},
    };
    // The "?" pins no message: these rows ask only that disk and memory agree. OverSize is left
    // out on purpose, as the two ways differ there: load_pack_file leaves its target as it was,
    // while load_and_check resets it.
    for (F fault : {F::Short, F::Magic, F::Format, F::TableEndPastEnd, F::IdPastEnd, F::DefinitionsOver,
                    F::NoFileCount, F::TooManyFiles, F::RowCut, F::KeyTooLong, F::OffsetWraps, F::FlippedHash,
                    F::TableLonger})
        cases.push_back({"fault " + std::to_string(int(fault)), fx::write_broken_pack(fault), "?"});

    fx::TempFolder dir{"pack_load_agrees"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = dir / "p.lkvpack";
        ASSERT_TRUE(eng::fs::write_atomic(path, c.bytes));
        // Both targets start with the same marker, so if one way resets a field that the other
        // leaves, expect_same shows it.
        LoadedPack from_disk = marked(), from_bytes = marked();
        std::string disk_error = "stale", bytes_error = "stale";
        const bool disk = load_pack_file(path, from_disk, &disk_error);
        const bool bytes = load_and_check(c.bytes, from_bytes, &bytes_error);
        EXPECT_EQ(disk, bytes);
        EXPECT_EQ(disk_error, bytes_error);
        if (c.message.empty()) {
            EXPECT_TRUE(disk) << disk_error;
        } else if (c.message != "?") {
            EXPECT_EQ(disk_error, c.message);
        }
        // Runs for refused packs too, so the partly parsed container left by a failure has to
        // match field by field, not just the answer and the message.
        expect_same(from_disk, from_bytes);
        LoadedPack quiet;
        EXPECT_EQ(load_pack_file(path, quiet, nullptr), bytes);
    }
}

// A set is read ahead of its checks; what it gives is what loading each file alone gives, in
// order, and a refusal names the first file in order that fails, even when a later one fails
// sooner or is read while the earlier one's checks still run.
TEST(PackLoad, LoadingASetAgreesWithLoadingEachFile) {
    fx::TempFolder dir{"pack_load_set"};
    // The contents come by value, so enlarging them here does not touch the caller's copy. A big
    // pack gets the 3 MiB file in front and is padded to 4 MiB.
    const auto write = [&](const std::string& name, fx::PackContents contents, bool big) {
        if (big) {
            contents.files.insert(contents.files.begin(), {3, fx::pack_key(contents, "long.wav"), fx::wav(1), {}, {}, false});
            // The filler byte is the length of the name, 4 for "good" and 8 for "good_two". The
            // two packs therefore differ in bytes and digest, and results put in the wrong order
            // would be noticed.
            contents.files.front().bytes.resize(size_t(3) << 20, uint8_t(name.size()));
            contents.pad_to = uint64_t(4) << 20;
        }
        const fs::path path = dir / (name + ".lkvpack");
        EXPECT_TRUE(eng::fs::write_atomic(path, fx::write_pack(contents)));
        return path;
    };
    // The wrong digest is on the sample's last file. In the big version it sits behind 3 MiB of a
    // good file, so the fault is found late; in the small one it is found soon.
    fx::PackContents late_hash = fx::sample_pack_contents();
    late_hash.files.back().wrong_hash = true;
    const fs::path good = write("good", fx::sample_pack_contents(), true),
                   good2 = write("good_two", fx::sample_pack_contents(), true),
                   small = write("small", fx::sample_pack_contents(), false),
                   broken = write("broken", late_hash, true), broken_small = write("broken_small", late_hash, false),
                   missing = dir / "missing.lkvpack";
    const std::string hash_message = "a file that is not what its table says (its SHA-256): x/mypack/ground/arena.val";
    struct Case {
        std::string what;
        std::vector<fs::path> paths;
        size_t failed;  // past the end: the set passes
        std::string message;
    };
    // All these packs share the id mypack and some paths come twice in a set. That is no fault
    // here, because load_pack_files checks packs alone; the rule on ids belongs to check_all.
    const Case cases[] = {
        {"none", {}, 0, ""},
        {"big and small", {good, small, good2, good, small, good2, good}, 7, ""},
        {"a later file missing", {good, broken, missing}, 1, hash_message},
        {"missing before a broken big one", {good, missing, broken}, 1, "it cannot be read"},
        {"small broken first", {broken_small, good, broken}, 0, hash_message},
        {"big broken first, more read behind it", {broken, good, good2, good, good2, good, broken}, 0, hash_message},
        {"broken past the files in flight", {good, good2, good, good2, good, good2, broken, good}, 6, hash_message},
        {"small broken behind big ones", {good, good2, broken_small}, 2, hash_message},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts with one element, so an old entry that is not cleared shows up: a refusal must
        // leave the vector empty, and the case without paths must end with a size of 0.
        std::vector<LoadedPack> set(1);
        std::string error = "stale";
        size_t failed = 99;
        const bool passed = load_pack_files(c.paths, set, &error, &failed);
        // An index at or past the end stands for a pass. The empty set expects 0 with 0 paths, so
        // it passes as well.
        EXPECT_EQ(passed, c.failed >= c.paths.size());
        if (!passed) {
            EXPECT_EQ(failed, c.failed);
            EXPECT_EQ(error, c.message);
            EXPECT_TRUE(set.empty());
            continue;
        }
        // On a pass the error string is not written at all, not even cleared, so callers must go
        // by the returned value and not by an empty string.
        EXPECT_EQ(error, "stale");
        ASSERT_EQ(set.size(), c.paths.size());
        for (size_t i = 0; i < set.size(); ++i) {
            LoadedPack alone;
            ASSERT_TRUE(load_pack_file(c.paths[i], alone, &error)) << error;
            expect_same(set[i], alone);
        }
    }
}

// A LoadedPack of a given size whose contents the set check never looks at again.
LoadedPack sized(const std::string& id, size_t bytes, const std::string& definitions = "{}") {
    LoadedPack p;
    p.pack.id = id;
    p.pack.definitions = definitions;
    // The zeros are no pack and no digest is set. check_all takes the packs as already checked and
    // needs just the length of the bytes, the id, the definitions and the file rows, of which
    // there are none here.
    p.bytes.assign(bytes, 0);
    return p;
}

TEST(PackSet, EachSetRuleWithItsMessage) {
    // The outermost value is level 0: 64 levels below it are the most the parser takes.
    const std::string deep = "{\"x\":" + std::string(65, '[') + std::string(65, ']') + "}";
    // The object is level 0, so these 64 arrays end at level 64 and pass, while the 65 above end
    // at level 65 and are refused. The member "x" is no known section and is let through.
    const std::string just_deep_enough = "{\"x\":" + std::string(64, '[') + std::string(64, ']') + "}";
    struct Case {
        std::string what;
        std::vector<LoadedPack> packs;
        std::string message;  // empty: the set passes
    };
    std::vector<Case> cases;
    // The message stands before the packs because the parameter pack has to come last. With no
    // packs the fold does nothing, which gives the empty set.
    auto add = [&](std::string what, std::string message, auto... packs) {
        Case c{std::move(what), {}, std::move(message)};
        (c.packs.push_back(std::move(packs)), ...);
        cases.push_back(std::move(c));
    };
    add("empty set", "");
    // Twice 26,214,400 is 52,428,800 bytes, exactly 50 MiB, so the limit on the total is
    // inclusive.
    add("two halves", "", sized("alpha", 26'214'400), sized("beta", 26'214'400));
    // The third pack breaks the total before its id or its definitions are looked at.
    add("one byte over", "the packs come to more than 50 MB together (DL-6)", sized("alpha", 26'214'400),
        sized("beta", 26'214'400), sized("alpha", 1, "not json"));
    add("one pack over", "the packs come to more than 50 MB together (DL-6)", sized("alpha", kMaxPackBytes + 1));
    // The equal ids are not neighbours: beta stands between them, so a pack has to be held against
    // all earlier ones, not just the one before it.
    add("same id", "a second pack with the id alpha (NM-9)", sized("alpha", 10), sized("beta", 10),
        sized("alpha", 20, R"({"weapons":[]})"));
    add("not JSON", "alpha: its definitions cannot be read", sized("alpha", 10, "{\"weapons\":"));
    add("too deep", "alpha: its definitions cannot be read", sized("alpha", 10, deep));
    add("64 deep", "", sized("alpha", 10, just_deep_enough));
    add("empty text", "beta: its definitions cannot be read", sized("alpha", 10), sized("beta", 10, ""));
    // An empty list is valid JSON but no object, so it gets past the parser and is refused by the
    // definitions rules, with another message than the text that cannot be parsed.
    add("rule", "beta: the pack's definitions are not readable", sized("alpha", 10), sized("beta", 10, "[]"));
    add("weapon rule", "alpha: a weapon's name breaks the rules: Gun", sized("alpha", 10, R"({"weapons":[{"name":"Gun"}]})"));
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error = "stale";
        const bool ok = check_all(c.packs, {}, &error);
        EXPECT_EQ(ok, c.message.empty());
        // The text is compared on a refusal only; what a pass leaves in the error string is not
        // pinned here.
        EXPECT_EQ(ok ? "" : error, c.message);
        EXPECT_EQ(check_all(c.packs, {}, nullptr), c.message.empty());
    }
}

// File names are held against each other over the whole set, and only with a base-name look-up.
TEST(PackSet, FileNamesClashAcrossPacks) {
    // The keys differ by the pack's id, x/alpha/bhw/m.lma and x/beta/bhw/m.lma, so no container
    // holds a duplicate. What clashes is the last part, m.lma, when the library is the same too.
    auto pack_with_gun = [](const std::string& id, uint8_t library) {
        fx::PackContents contents = pack_called(id);
        contents.files.push_back({library, fx::pack_key(contents, "bhw/m.lma"), {1}, {}, {}, false});
        return checked(contents);
    };
    const BaseNameLookup none_in_base = [](Library, std::string_view) { return BaseNames{}; };
    // Says that the base game has one m.lma whatever the library is, so the first pack of the set
    // is already refused.
    const BaseNameLookup one_in_base = [](Library, std::string_view name) {
        return BaseNames{name == "m.lma" ? 1u : 0u, 0u};
    };
    std::vector<LoadedPack> same_library;
    same_library.push_back(pack_with_gun("alpha", 1));
    same_library.push_back(pack_with_gun("beta", 1));
    std::vector<LoadedPack> two_libraries;
    two_libraries.push_back(pack_with_gun("alpha", 1));
    two_libraries.push_back(pack_with_gun("beta", 2));

    std::string error;
    EXPECT_FALSE(check_all(same_library, none_in_base, &error));
    EXPECT_EQ(error, "beta: two files with the same name in one library (NM-2): m.lma");
    // The same two packs that clashed above pass here: an empty look-up turns the rule on file
    // names off, also between the packs themselves.
    EXPECT_TRUE(check_all(same_library, {}, &error)) << error;
    EXPECT_TRUE(check_all(two_libraries, none_in_base, &error)) << error;
    EXPECT_FALSE(check_all(two_libraries, one_in_base, &error));
    EXPECT_EQ(error, "alpha: a file named like one of Stonewatch's own (NM-2): m.lma");
}

// The manifest of a loaded set names each pack by its file's digest and size and numbers the
// content across packs; a set loaded again from the same files gives an equal manifest.
TEST(PackSet, ManifestOfLoadedPacks) {
    // The name is used twice in alpha and once in beta. The test never calls check_all, so only
    // the numbering and the codes are at stake, not the rules on definitions.
    const std::string weapon = R"({"name":"gun","class":0})";
    std::vector<Bytes> files = {
        fx::write_pack(pack_called("alpha", "{\"weapons\":[" + weapon + "," + weapon + "]}")),
        fx::write_pack(pack_called("beta", "{\"weapons\":[" + weapon + "]}")),
    };
    // Loads from the same bytes on each call, so the later manifests are built from fresh packs
    // and share nothing with the first set.
    auto load_all = [&] {
        std::vector<LoadedPack> packs(files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            std::string error;
            EXPECT_TRUE(load_and_check(files[i], packs[i], &error)) << error;
        }
        return packs;
    };
    const std::vector<LoadedPack> packs = load_all();
    const eng::json::Value manifest = manifest_of(packs);
    const eng::json::Value& listed = manifest.get("packs");
    ASSERT_EQ(listed.size(), 2u);
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(listed.elements[i].get("sha256").as_string(), sha256_hex(files[i]));
        EXPECT_EQ(listed.elements[i].get("size").as_uint(0), files[i].size());
    }
    const eng::json::Value& weapons = manifest.get("weapons");
    ASSERT_EQ(weapons.size(), 3u);
    // Alpha's two weapons come first, so beta's gun is the third. Its id ends in 2, which shows
    // that the count runs on across packs instead of starting again, while the code carries the id
    // of its own pack.
    EXPECT_EQ(weapons.elements[2].get("id").as_uint(0), 0x8002u);
    EXPECT_EQ(weapons.elements[2].get("code").as_string(), "x:beta:gun");
    EXPECT_TRUE(manifest_of(load_all()).equals(manifest));
    // The written text must match as well as the values, so the order of members has to be the
    // same on each run.
    EXPECT_EQ(manifest_of(load_all()).dump(), manifest.dump());
    EXPECT_EQ(manifest_of({}).get("packs").size(), 0u);
}

}  // namespace
}  // namespace lkv::pack
