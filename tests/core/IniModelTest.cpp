/*
 * Pins down which line of an INI text answers a query, how sections are listed and which bytes a
 * change may touch. Tables of small texts go through new models, whose reads and resulting text
 * are compared with literals. A longer run of pseudo-random changes then checks a model that lives
 * on against one parsed anew after each step, and the last test replaces the table by which names
 * are folded.
 */
#include "core/IniModel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using ini::IniModel;

namespace {

// Expected where Read finds no value. A line "k=" gives an empty string instead, and the two must
// stay apart.
const std::optional<std::string> kMissing;

TEST(IniModel, ReadsAsTheProfileFunctionsRead)
{
    struct Case {
        const char* what;
        // A std::string, because some texts hold a zero byte, at which a plain pointer would end.
        std::string text;
        const char* section;
        const char* key;
        std::optional<std::string> expected;
    };
    // Where several lines could answer, the first one decides, even if it has nothing to give:
    // with a=1 under [s] and k=2 under a later [S], k is missing, as the second section is not
    // searched. Lines ahead of any header form a section with the empty name, which comes before a
    // later [] header. Quotes are removed only as a matching outer pair, one pair at most.
    const Case cases[] = {
        {"plain", "[s]\r\nk=v\r\n", "s", "k", "v"},
        {"names without case", "[Sec]\r\nKey=v\r\n", "sEC", "kEY", "v"},
        {"blanks around names and value", " [s] \r\n\t k \t=  v w \t\r\n", "s", "k", "v w"},
        {"blanks inside the brackets", "[ s\t]\r\nk=v\r\n", "s", "k", "v"},
        {"name up to the last bracket", "[s]x]y\r\nk=v\r\n", "s]x", "k", "v"},
        {"a [ line without ] is a key", "[s]\r\n[k=v\r\n", "s", "[k", "v"},
        {"double quotes", "[s]\r\nk=\"  q  \"\r\n", "s", "k", "  q  "},
        {"single quotes", "[s]\r\nk='q'\r\n", "s", "k", "q"},
        {"unmatched quotes", "[s]\r\nk=\"q'\r\n", "s", "k", "\"q'"},
        {"one quote only", "[s]\r\nk=\"\r\n", "s", "k", "\""},
        {"empty quotes", "[s]\r\nk=\"\"\r\n", "s", "k", ""},
        {"only the outer pair", "[s]\r\nk=\"\"q\"\"\r\n", "s", "k", "\"q\""},
        {"inline text is value", "[s]\r\nk=v ; not a comment\r\n", "s", "k", "v ; not a comment"},
        {"comment line", "[s]\r\n;k=v\r\nk=w\r\n", "s", "k", "w"},
        {"a comment is a key by its name", "[s]\r\n;k=v\r\n", "s", ";k", "v"},
        {"no = : no value", "[s]\r\nk\r\n", "s", "k", kMissing},
        {"empty value", "[s]\r\nk=\r\n", "s", "k", ""},
        {"second = belongs to the value", "[s]\r\nk==v=w\r\n", "s", "k", "=v=w"},
        {"first key of equal names", "[s]\r\nk=1\r\nK=2\r\n", "s", "k", "1"},
        {"first section of equal names", "[s]\r\na=1\r\n[S]\r\nk=2\r\n", "s", "k", kMissing},
        {"before any header: not in the first", "k=v\r\n[s]\r\n", "s", "k", kMissing},
        {"before any header: the empty name", "k=v\r\n[s]\r\n", "", "k", "v"},
        {"an empty header comes second", "[]\r\nk=v\r\n", "", "k", kMissing},
        {"the empty key", "[s]\r\n=v\r\n", "s", "", "v"},
        {"LF only", "[s]\nk=v\n", "s", "k", "v"},
        {"CR only", "[s]\rk=v\r", "s", "k", "v"},
        {"no final line break", "[s]\r\nk=v", "s", "k", "v"},
        {"blank lines", "\r\n\r\n[s]\r\n\r\n\r\nk=v\r\n\r\n", "s", "k", "v"},
        {"zero byte ends a value", std::string("[s]\r\nk=a\0b\r\n", 11), "s", "k", "a"},
        {"zero byte ends a name", std::string("[s]\r\nk\0x=v\r\n", 11), "s", "k", "v"},
        {"8-bit bytes", "[s\xE9]\r\nk=\xFF\x80\r\n", "s\xE9", "k", "\xFF\x80"},
        {"UTF-8 mark", "\xEF\xBB\xBF[s]\r\nk=v\r\n", "s", "k", "v"},
        {"control-Z is a blank", "[s]\r\nk=v\x1A\r\n", "s", "k", "v"},
        {"empty file", "", "s", "k", kMissing},
        {"long line", "[s]\r\nk=" + std::string(100000, 'x') + "\r\n", "s", "k", std::string(100000, 'x')},
        {"query names are trimmed", "[s]\r\nk=v\r\n", " s ", " k ", "v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IniModel m(c.text);
        EXPECT_EQ(m.Read(c.section, c.key), c.expected);
        EXPECT_EQ(m.Text(), c.text);  // parsing changes no byte
    }
}

TEST(IniModel, SectionNamesInFileOrder)
{
    struct Case {
        const char* what;
        std::string text;
        // The first list has an entry for each header with a name, the second only the first
        // spelling of names equal without case: [a] [B] [A] [b] gives a and B.
        std::vector<std::string> all, distinct;
    };
    const Case cases[] = {
        {"empty", "", {}, {}},
        {"duplicates listed as often as they occur", "[a]\r\n[B]\r\n[A]\r\n[b]\r\n", {"a", "B", "A", "b"}, {"a", "B"}},
        {"empty names not listed", "[]\r\n[x]\r\n", {"x"}, {"x"}},
        {"cut at a zero byte", std::string("[a\0b]\r\n", 7), {"a"}, {"a"}},
        {"blanks inside dropped", "[ a ]\n[\ta]\n", {"a", "a"}, {"a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IniModel m(c.text);
        EXPECT_EQ(m.SectionNames(), c.all);
        EXPECT_EQ(m.DistinctSectionNames(), c.distinct);
    }
}

// Each change touches only its own line; everything else stays byte for byte.
TEST(IniModel, ChangesKeepEveryOtherByte)
{
    struct Op {
        const char* section;
        const char* key;  // nullptr: erase the section
        const char* value;
    };
    struct Case {
        const char* what;
        std::string before;
        std::vector<Op> ops;
        std::string after;
    };
    // A replaced line is rewritten whole: "  Key = old  ; x" becomes "Key=new", with the stored
    // spelling but without the blanks and the rest of the value. A new key goes behind the last
    // key of its section, or directly under the header when there is none, ahead of blank lines
    // and comments. Added lines take the line end the file uses, CR LF in an empty one, and a last
    // line without an end is given one first.
    const Case cases[] = {
        {"new file", "", {{"h", "ip", "1"}, {"h", "lasttry", "2"}, {"config", "w", "3"}},
         "[h]\r\nip=1\r\nlasttry=2\r\n[config]\r\nw=3\r\n"},
        {"replace in place, stored case kept", "; c\r\n[S]\r\n  Key = old  ; x\r\nz=1\r\n", {{"s", "key", "new"}},
         "; c\r\n[S]\r\nKey=new\r\nz=1\r\n"},
        {"new key after the last key, before blanks and the next header", "[a]\r\nk=1\r\n\r\n[b]\r\n",
         {{"a", "m", "2"}}, "[a]\r\nk=1\r\nm=2\r\n\r\n[b]\r\n"},
        {"new key in a section with none", "[a]\r\n; note\r\n[b]\r\n", {{"a", "m", "2"}}, "[a]\r\nm=2\r\n; note\r\n[b]\r\n"},
        {"LF file stays LF", "[a]\nk=1\n", {{"a", "m", "2"}, {"b", "n", "3"}}, "[a]\nk=1\nm=2\n[b]\nn=3\n"},
        {"CR file stays CR", "[a]\rk=1\r", {{"b", "n", "3"}}, "[a]\rk=1\r[b]\rn=3\r"},
        {"no final line break", "[a]\r\nk=1", {{"a", "m", "2"}}, "[a]\r\nk=1\r\nm=2\r\n"},
        {"no final line break, new section", "[a]\r\nk=1", {{"b", "m", "2"}}, "[a]\r\nk=1\r\n[b]\r\nm=2\r\n"},
        {"first of duplicated sections", "[a]\r\nk=1\r\n[A]\r\nk=2\r\n", {{"a", "k", "3"}}, "[a]\r\nk=3\r\n[A]\r\nk=2\r\n"},
        {"first of duplicated keys", "[a]\r\nk=1\r\nk=2\r\n", {{"a", "K", "3"}}, "[a]\r\nk=3\r\nk=2\r\n"},
        {"erase keeps the rest", "x\r\n[a]\r\nk=1\r\n; c\r\n[b]\r\nk=2\r\n", {{"A", nullptr, nullptr}}, "x\r\n[b]\r\nk=2\r\n"},
        {"erase every section of the name", "[a]\r\n[b]\r\n[A]\r\nk=1", {{"a", nullptr, nullptr}}, "[b]\r\n"},
        {"erase of a missing section", "[a]\r\n", {{"z", nullptr, nullptr}}, "[a]\r\n"},
        {"write after erase", "[a]\r\nk=1\r\n", {{"a", nullptr, nullptr}, {"a", "k", "2"}}, "[a]\r\nk=2\r\n"},
        {"UTF-8 mark kept", "\xEF\xBB\xBF", {{"a", "k", "1"}}, "\xEF\xBB\xBF[a]\r\nk=1\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IniModel m(c.before);
        for (const Op& op : c.ops) {
            if (op.key) {
                m.Write(op.section, op.key, op.value);
                // Holds because no value in this table has outer blanks or quotes, which Read
                // would strip.
                EXPECT_EQ(m.Read(op.section, op.key), std::string(op.value));
            } else {
                m.EraseSection(op.section);
                // Erasing takes every section of the name, with the comments inside, whereas Write
                // changes only the first of them.
                EXPECT_FALSE(m.HasSection(op.section));
            }
        }
        EXPECT_EQ(m.Text(), c.after);
        EXPECT_EQ(IniModel(m.Text()).Text(), c.after);
    }
}

// A model changed step by step reads and changes exactly as one parsed afresh from its text:
// the index that a change moves along never drifts from the text.
TEST(IniModel, ChangedModelsAgreeWithFreshParses)
{
    // Between them the starts cover CR LF, LF and bare CR, a section name used twice, a key ahead
    // of any header and a last line without an end.
    const char* starts[] = {
        "",
        "; c\r\n[a]\r\nk=1\r\n;x=2\r\n\r\n[b]\r\nk\r\n[A]\r\nz=9\r\n",
        "top=1\n[a]\nk=1\n\n\n[b]\nm = 2 \n",
        "[a]\rk=1\r[b]\rk=2",
        "\xEF\xBB\xBF[a]\r\n",
    };
    // The names are meant to collide: a and A are one section, k and K one key. Key "[q" with
    // value "]" makes the line "[q=]", which a parse takes for a header, so the changed model has
    // to see a new section there too.
    const char* sections[] = {"a", "b", "A", "c", ""};
    const char* keys[] = {"k", "m", "K", "new", ";x", "[q", ""};
    const char* values[] = {"1", "", " padded ", "\"q\"", "a=b", "]"};
    // The fixed seed repeats the same steps in every run, so a failure can be found again by its
    // step number. Only the upper half of the state is used, as the low bits of such a generator
    // repeat after few steps.
    unsigned seed = 12345;
    auto next = [&](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (const char* start : starts) {
        IniModel changed{std::string(start)};
        for (int step = 0; step < 400; ++step) {
            const char* section = sections[next(5)];
            const char* key = keys[next(7)];
            const char* value = values[next(6)];
            if (next(10) == 0)
                changed.EraseSection(section);
            else
                changed.Write(section, key, value);
            // Parsing anew at every step shows a difference at the change that caused it, not many
            // steps later.
            const IniModel fresh{changed.Text()};
            ASSERT_EQ(changed.SectionNames(), fresh.SectionNames()) << step;
            for (const char* s : sections)
                for (const char* k : keys) ASSERT_EQ(changed.Read(s, k), fresh.Read(s, k)) << step << " [" << s << "] " << k;
            // Equal reads do not prove that both models would put a new line in the same place.
            // Writing one more key to each compares that too, and doing it on copies keeps the
            // probe out of the running model.
            IniModel a = changed, b = fresh;
            a.Write("b", "probe", "1");
            b.Write("b", "probe", "1");
            ASSERT_EQ(a.Text(), b.Text()) << step;
        }
    }
}

TEST(IniModel, NamesFoldByTheGivenTable)
{
    // The table works byte by byte. With the one added entry a header stored with 0xC9 answers to
    // 0xE9; the last check shows that the ASCII table alone keeps the two apart.
    ini::CaseFold fold = ini::AsciiCaseFold();
    fold[0xC9] = 0xE9;  // as a code page would fold E acute
    IniModel m("[\xC9t\xC9]\r\nk=v\r\n", fold);
    EXPECT_EQ(m.Read("\xE9t\xE9", "k"), "v");
    EXPECT_EQ(IniModel("[\xC9t\xC9]\r\nk=v\r\n").Read("\xE9t\xE9", "k"), kMissing);
}

}  // namespace
