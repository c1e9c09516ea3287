/*
 * Tests the reader, the lookups and the writer one by one, then the writer and reader together.
 * Reader tests compare the parsed sections with literal text, and writer tests compare exact
 * output, line ends included. The round-trip tests write a document built in memory and parse the
 * result, so they show whether the quoting and refusal rules agree with what the reader does. The
 * two helpers report a failure with the error text and still return, so a test can go on.
 */
#include "Engine/Core/cfg.h"

#include <gtest/gtest.h>

namespace {

using eng::cfg::Document;
using eng::cfg::Section;

// Uses EXPECT because the fatal ASSERT macros need a function that returns void. After a failure
// the document holds the lines read before the bad one.
Document parsed(std::string_view text) {
    Document doc;
    std::string error;
    EXPECT_TRUE(doc.parse(text, &error)) << error;
    return doc;
}

std::string written(const Document& doc) {
    std::string text, error;
    EXPECT_TRUE(doc.write(text, &error)) << error;
    return text;
}

TEST(Cfg, EmptyTextGivesOneNamelessSection) {
    Document doc;
    // Three leftover sections show that parsing starts afresh instead of adding to what is there.
    doc.sections.resize(3);
    ASSERT_TRUE(doc.parse(""));
    ASSERT_EQ(doc.sections.size(), 1u);
    EXPECT_TRUE(doc.sections[0].name.empty());
    EXPECT_TRUE(doc.sections[0].entries.empty());
}

TEST(Cfg, ReadsSectionsKeysAndComments) {
    // The byte-order mark stands before a comment, so the first line is seen as one only if the
    // mark has been dropped.
    const Document doc = parsed(
        "\xEF\xBB\xBF"
        "# header\r\n"
        "Name = Value\r\n"
        "; old style\n"
        "   // indented comment\n"
        "\n"
        "[ Video ] ignored text\r\n"
        "Width=1920\n"
        "  width  =  800  \n"
        "[]\n"
        " = bare\n"
        "[audio]\n"
        "volume = 0.5");
    // The four are the leading nameless section, "video", the one opened by "[]" and "audio".
    ASSERT_EQ(doc.sections.size(), 4u);
    ASSERT_EQ(doc.sections[0].entries.size(), 1u);
    EXPECT_EQ(doc.sections[0].entries[0].key, "name");
    EXPECT_EQ(doc.sections[0].entries[0].value, "Value");
    EXPECT_EQ(doc.sections[1].name, "video");
    // Both keys are lower-cased to "width" and both values are kept in file order.
    EXPECT_EQ(doc.sections[1].get_all("width"), (std::vector<std::string_view>{"1920", "800"}));
    // An empty pair of brackets opens a new nameless section, and does not return to the first
    // one.
    EXPECT_EQ(doc.sections[2].name, "");
    ASSERT_EQ(doc.sections[2].entries.size(), 1u);
    EXPECT_EQ(doc.sections[2].entries[0].key, "");
    EXPECT_EQ(doc.sections[2].entries[0].value, "bare");
    // The last line has no line break and must still be read.
    EXPECT_FLOAT_EQ(doc.sections[3].get_float("volume", 1), 0.5f);
}

TEST(Cfg, ValueQuotesAndInlineComments) {
    // Quotes count only when they are the first and last characters of the whole value. With a
    // note after "x" they are not, so the comment is cut and the quotes are not looked at again. A
    // marker needs a space before it, which is why the tab in front of '#' does not start a
    // comment.
    struct Case {
        const char* line;
        const char* value;
    } cases[] = {
        {"k = \"a # b\"", "a # b"},
        {"k = a # b", "a"},
        {"k = a#b", "a#b"},
        {"k = \"x\" # note", "\"x\""},  // the comment goes, the quotes stay
        {"k = a // b", "a"},
        {"k = http://host/x", "http://host/x"},
        {"k = a #b // c", "a"},
        {"k = a // b # c", "a"},
        {"k = \"  padded  \"", "  padded  "},
        {"k = \"a \"b\" c\"", "a \"b\" c"},
        {"k = \"", "\""},
        {"k = \"\"", ""},
        {"k =", ""},
        {"k = #", "#"},  // shorter than two bytes: kept as it is
        {"k = a = b", "a = b"},
        {"k = x\t#y", "x\t#y"},
    };
    for (const Case& c : cases) {
        const Document doc = parsed(c.line);
        ASSERT_EQ(doc.sections[0].entries.size(), 1u) << c.line;
        EXPECT_EQ(doc.sections[0].entries[0].value, c.value) << c.line;
    }
}

TEST(Cfg, ErrorsNameTheLineAndKeepWhatCameBefore) {
    Document doc;
    std::string error;
    EXPECT_FALSE(doc.parse("a = 1\n[s]\njunk\nb = 2\n", &error));
    EXPECT_EQ(error, "line 3: expected 'key = value'");
    // The section line before the bad one has already been added, while "b = 2" after it is never
    // reached.
    ASSERT_EQ(doc.sections.size(), 2u);
    EXPECT_EQ(doc.sections[0].get_string("a"), "1");
    EXPECT_FALSE(doc.sections[1].has("b"));

    EXPECT_FALSE(doc.parse("\xEF\xBB\xBF\n\n[Lobby\n", &error));
    EXPECT_EQ(error, "line 3: missing ']'");
    EXPECT_FALSE(doc.parse("x = 1\r\n]\r\n"));  // no error pointer: must not crash
}

TEST(Cfg, RepeatedSectionsAndLookups) {
    // "[ROOM]" is stored as "room", so the text yields two sections of that name, and find returns
    // the first.
    const Document doc = parsed(
        "[room]\nname = first\n"
        "[ROOM]\nname = second\n"
        "[types]\nn = abc\nb = No\nt = yes\nf = 1.5e3\ni = 0x10\nr = 1\nr = 2\n");
    ASSERT_NE(doc.find("room"), nullptr);
    EXPECT_EQ(doc.find("room")->get_string("name"), "first");
    const auto rooms = doc.find_all("room");
    ASSERT_EQ(rooms.size(), 2u);
    EXPECT_EQ(rooms[1]->find("name"), "second");
    EXPECT_EQ(doc.find("ROOM"), nullptr);  // lookups are byte for byte

    const Section& t = *doc.find("types");
    // "abc" is no number, so the default comes back just as for a missing key.
    EXPECT_EQ(t.get_int("n", 7), 7);
    EXPECT_EQ(t.get_int("i", 7), 16);
    EXPECT_EQ(t.get_int("missing", -1), -1);
    // "No" does not parse as a bool here, so both calls return the default they were given. "yes"
    // does parse, and overrides its default of false.
    EXPECT_TRUE(t.get_bool("b", true));
    EXPECT_FALSE(t.get_bool("b", false));
    EXPECT_TRUE(t.get_bool("t", false));
    EXPECT_FLOAT_EQ(t.get_float("f", 0), 1500.0f);
    EXPECT_FLOAT_EQ(t.get_float("n", 2.5f), 2.5f);
    // The key appears twice, and the first value, 1, is the one used.
    EXPECT_EQ(t.get_int("r", 0), 1);
    EXPECT_EQ(t.find("missing", "fallback"), "fallback");
    EXPECT_EQ(t.get_string("missing", "def"), "def");
    EXPECT_TRUE(t.has("n"));
    EXPECT_FALSE(t.has("N"));
}

TEST(Cfg, SetReplacesTheFirstOrAppends) {
    Document doc = parsed("k = 1\nk = 2\n");
    Section& s = doc.sections[0];
    s.set("k", "9");
    s.set("New", "x");
    // Only the first "k" changes; the second keeps its value and its place.
    EXPECT_EQ(s.get_all("k"), (std::vector<std::string_view>{"9", "2"}));
    ASSERT_EQ(s.entries.size(), 3u);
    // set keeps the capital letter, whereas a key read from text would be lower-cased.
    EXPECT_EQ(s.entries[2].key, "New");
}

TEST(Cfg, SectionAndGlobal) {
    Document doc;
    // A document that was never parsed has no sections at all, so this comes from the shared empty
    // one.
    EXPECT_TRUE(doc.global().entries.empty());
    doc.section("Video").set("width", "800");
    // Asking for "Video" first added the nameless section, which makes two.
    ASSERT_EQ(doc.sections.size(), 2u);
    EXPECT_EQ(doc.sections[0].name, "");
    EXPECT_EQ(doc.sections[1].name, "video");
    // Comparing addresses proves that the existing section is returned, not a copy or a second
    // one.
    EXPECT_EQ(&doc.section("video"), &doc.sections[1]);
    doc.section("").set("data", "/games/sw");
    EXPECT_EQ(doc.global().get_string("data"), "/games/sw");

    Document named;
    named.sections.push_back({"a", {{"k", "v"}}});
    // The first section has a name, so its entries do not count as global ones.
    EXPECT_TRUE(named.global().entries.empty());
}

TEST(Cfg, WriteForm) {
    Document doc;
    doc.section("");
    doc.section("a").set("k", "v");
    doc.section("b").set("empty", "");
    // The nameless section has no entries and leaves no trace, so no blank line comes before
    // "[a]". An empty value still has the space after its '='.
    EXPECT_EQ(written(doc), "[a]\r\nk = v\r\n\r\n[b]\r\nempty = \r\n");

    Document quoting;
    Section& s = quoting.section("");
    // Each pair is a raw value and its written form. A tab at the front does not bring quotes,
    // only a space or a double quote does.
    const char* values[][2] = {
        {"a # b", "\"a # b\""}, {"a#b", "\"a#b\""},       {"http://x", "\"http://x\""},
        {" lead", "\" lead\""}, {"trail ", "\"trail \""}, {"\"q\"", "\"\"q\"\""},
        {"\"half", "\"\"half\""}, {"in \"side\" ok", "in \"side\" ok"}, {"\tx", "\tx"},
    };
    // Entries are pushed directly because set would overwrite the one "k" each time.
    for (auto& v : values) s.entries.push_back({"k", v[0]});
    std::string expected;
    for (auto& v : values) expected += std::string("k = ") + v[1] + "\r\n";
    EXPECT_EQ(written(quoting), expected);
}

TEST(Cfg, WrittenDocumentReadsBack) {
    Document doc;
    Section& g = doc.section("");
    // The lone quote is written as three and loses the outer two when read. The bracket and
    // semicolon values need no quotes, since only the start of a line can make it a section or a
    // comment, and there the key stands.
    const char* values[] = {"plain", "a # b", "a#b", " x ", "http://h/p", "\"quoted\"", "\"", "",
                            "  ", "\"left", "right\"", "x = y", "[not a section]", "; not a comment"};
    for (const char* v : values) g.entries.push_back({"key", v});
    doc.section("second").set("name", "Ann \"The Hammer\" Lee");
    const Document back = parsed(written(doc));
    ASSERT_EQ(back.sections.size(), 2u);
    const auto read_values = back.sections[0].get_all("key");
    ASSERT_EQ(read_values.size(), std::size(values));
    for (size_t i = 0; i < std::size(values); ++i) EXPECT_EQ(read_values[i], values[i]);
    EXPECT_EQ(back.sections[1].get_string("name"), "Ann \"The Hammer\" Lee");
}

// A value or key taken from a player must not be able to add lines to the file.
TEST(Cfg, LineBreaksCannotInjectKeysOrSections) {
    Document doc;
    doc.section("account").set("name", "eve\r\n[staff]\r\nrole = admin");
    // The length of 10 carries the text past the NUL. Its final CR becomes a space, and that makes
    // the writer quote the value so the space is not trimmed away.
    doc.section("account").set("bio", std::string("a\nb = c\0d\r", 10));
    doc.section("account").entries.push_back({"odd\nkey", "v"});
    doc.section("team\n[x").set("k", "v\n");
    const Document back = parsed(written(doc));
    // Only the nameless section, "account" and the team section come back; the "[staff]" text has
    // stayed inside a value.
    ASSERT_EQ(back.sections.size(), 3u);
    EXPECT_EQ(back.find("staff"), nullptr);
    const Section& account = *back.find("account");
    ASSERT_EQ(account.entries.size(), 3u);
    // Each CR LF turns into two spaces, hence the double gaps.
    EXPECT_EQ(account.get_string("name"), "eve  [staff]  role = admin");
    EXPECT_EQ(account.get_string("bio"), "a b = c d ");
    EXPECT_FALSE(account.has("role"));
    EXPECT_EQ(account.entries[2].key, "odd key");
    EXPECT_EQ(account.entries[2].value, "v");
    // An opening bracket inside a name does no harm, because the reader looks only for the closing
    // one.
    ASSERT_NE(back.find("team [x"), nullptr);
    EXPECT_EQ(back.find("team [x")->get_string("k"), "v ");
}

// Names and keys have no quoting, so the writer refuses the ones the reader would take as
// something else (a section, a comment, a shorter key or name) or fail on; the rest of the
// document is not written either.
TEST(Cfg, NamesTheReaderWouldNotTakeBackAreRefused) {
    const struct {
        const char* section;
        const char* key;
        const char* why;
    } refused[] = {
        {"", "a=b", "holds '='"},
        {"s", "x = 1", "holds '='"},
        {"", "[k", "would read as a section"},
        {"s", "[k]", "would read as a section"},
        {"", "#k", "would read as a comment"},
        {"s", ";k", "would read as a comment"},
        {"s", "//k", "would read as a comment"},
        {"s", " \t# k", "would read as a comment"},
        {"s", "\n[k", "would read as a section"},  // the line break is written as a space
        {"a]b", "k", "holds ']'"},
        {"x]", "k", "holds ']'"},
    };
    for (const auto& c : refused) {
        Document doc;
        // This entry takes the first line, so the byte-order mark rule plays no part in these
        // cases. It is also valid by itself, so an untouched text shows that nothing is written
        // before all checks pass.
        doc.section("").set("first", "1");
        if (*c.section) doc.sections.push_back({c.section, {}});
        doc.sections.back().entries.push_back({c.key, "v"});
        std::string text = "untouched", error;
        EXPECT_FALSE(doc.write(text, &error)) << c.section << " " << c.key;
        EXPECT_EQ(text, "untouched") << c.key;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.key << ": " << error;
    }
    // The reader drops a byte-order mark at the start of the text, so a first key must not
    // begin with one (a later key may).
    Document marked;
    marked.section("").set("\xEF\xBB\xBFk", "v");
    std::string text, error;
    EXPECT_FALSE(marked.write(text, &error));
    EXPECT_NE(error.find("byte-order mark"), std::string::npos) << error;

    // Their neighbours read back as written.
    Document doc;
    Section& g = doc.section("");
    // The marked key is second here and therefore accepted. The other marks are harmless away from
    // the start of a key, and an empty key is written as " = v" and read back as empty.
    const char* keys[] = {"first", "\xEF\xBB\xBFk", "a[b", "a#b", "a;b", "a/b", "k]", "", "x y"};
    for (const char* k : keys) g.entries.push_back({k, "v"});
    doc.sections.push_back({"[a", {{"k", "1"}}});
    // The line starts with '[', so the reader takes it as a section before it looks for a comment
    // or a '='.
    doc.sections.push_back({"#b=c;", {{"k", "2"}}});
    const Document back = parsed(written(doc));
    ASSERT_EQ(back.sections.size(), 3u);
    ASSERT_EQ(back.sections[0].entries.size(), std::size(keys));
    for (size_t i = 0; i < std::size(keys); ++i) EXPECT_EQ(back.sections[0].entries[i].key, keys[i]);
    EXPECT_EQ(back.sections[1].name, "[a");
    EXPECT_EQ(back.sections[2].name, "#b=c;");
}

}  // namespace
