/*
 * Pins down byte-level text helpers that know only ASCII letters, digits and blanks and leave
 * bytes such as 0xE4 alone. The tables sit on the edges: bytes right next to the letter and digit
 * ranges, embedded zero bytes, empty text, and search positions at or past the end. Several checks
 * hold one helper against another, such as IsBlank against kBlanks or HexValue against HexDigit,
 * so that they can't drift apart unnoticed. Trimming returns a view into its input, so the input
 * must outlive the result.
 */
#include "core/Ascii.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

TEST(Ascii, CaseFoldingChangesOnlyAsciiLetters) {
    // The s suffix on the last row keeps the zero byte inside the string; a plain literal would be
    // cut off at it, and the letter behind it would go untested.
    struct Case {
        std::string in, lower, upper;
    } cases[] = {
        {"", "", ""},
        {"abc xyz AZ 09 <title>", "abc xyz az 09 <title>", "ABC XYZ AZ 09 <TITLE>"},
        {"@[`{}]", "@[`{}]", "@[`{}]"},   // the bytes right next to A-Z and a-z
        {"\xe4\xf6\xfc\xc4\xd6\xdc", "\xe4\xf6\xfc\xc4\xd6\xdc", "\xe4\xf6\xfc\xc4\xd6\xdc"},
        {"a\0B"s, "a\0b"s, "A\0B"s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ascii::ToLower(c.in), c.lower) << c.in;
        EXPECT_EQ(ascii::ToUpper(c.in), c.upper) << c.in;
        // The single-character overloads must agree with the string ones. Folding never changes
        // the length, so one index fits the input and both expected texts.
        for (std::size_t i = 0; i < c.in.size(); ++i) {
            EXPECT_EQ(ascii::ToLower(c.in[i]), c.lower[i]) << c.in << " at " << i;
            EXPECT_EQ(ascii::ToUpper(c.in[i]), c.upper[i]) << c.in << " at " << i;
        }
    }
}

TEST(Ascii, ClassesOfBytes) {
    struct Case {
        char c;
        // Defaults to false, so just the space and tab rows set it. Carriage return, line feed and
        // vertical tab are not blanks.
        bool digit, letter, blank = false;
    } cases[] = {
        {'0', true, false}, {'9', true, false}, {'/', false, false}, {':', false, false},
        {'a', false, true}, {'z', false, true}, {'A', false, true}, {'Z', false, true},
        {'@', false, false}, {'[', false, false}, {'`', false, false}, {'{', false, false},
        {'-', false, false}, {'\0', false, false}, {'\xe4', false, false},
        {' ', false, false, true}, {'\t', false, false, true}, {'\r', false, false}, {'\n', false, false},
        {'\v', false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ascii::IsBlank(c.c), c.blank) << int(c.c);
        // The set of blanks is stated twice, as a function and as a constant; this fails if a byte
        // from the table belongs to just one of them.
        EXPECT_EQ(ascii::IsBlank(c.c), ascii::kBlanks.find(c.c) != std::string_view::npos) << int(c.c);
        EXPECT_EQ(ascii::IsDigit(c.c), c.digit) << int(c.c);
        EXPECT_EQ(ascii::IsLetter(c.c), c.letter) << int(c.c);
        EXPECT_EQ(ascii::IsAlnum(c.c), c.digit || c.letter) << int(c.c);
    }
}

TEST(Ascii, SameTextIgnoresOnlyTheCaseOfAsciiLetters) {
    struct Case {
        std::string a, b;
        bool same;
    } cases[] = {
        {"", "", true},
        {"config", "CONFIG", true},
        {"Config", "cOnFiG", true},
        {"config", "config ", false},
        {"config", "confi", false},
        {"@", "`", false},                 // 0x40 and 0x60 differ by the case bit but are no letters
        {"[", "{", false},
        {"\xc4", "\xe4", false},           // no folding outside ASCII
        {"a\0b"s, "A\0B"s, true},
        {"a\0b"s, "a\0c"s, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ascii::SameText(c.a, c.b), c.same) << c.a << " / " << c.b;
        // Compared in both orders, because a comparison that ran only over the length of its first
        // argument would take "confi" as equal to "config" one way round.
        EXPECT_EQ(ascii::SameText(c.b, c.a), c.same) << c.b << " / " << c.a;
    }

    constexpr auto npos = std::string_view::npos;
    struct Find {
        std::string text, needle;
        // The search starts at from, but at counts from the beginning of the text: starting at 1
        // in "s3cret and S3CRET" skips the match at 0 and finds the one at 11. An empty needle is
        // found where the search starts, up to and including the end, so 3 is valid in "abc" and 4
        // is not.
        std::size_t from, at;
    } finds[] = {
        {"REPLY 1002 S3CRET&PW", "s3cret&pw", 0, 11},
        {"s3cret and S3CRET", "S3cret", 1, 11},
        {"abc", "", 2, 2},
        {"abc", "", 3, 3},
        {"abc", "", 4, npos},
        {"abc", "abcd", 0, npos},
        {"abc", "c", 3, npos},
        {"x@y", "X`Y", 0, npos},   // '@' and '`' are no letters
        {"", "a", 0, npos},
    };
    for (const auto& f : finds)
        EXPECT_EQ(ascii::FindSameText(f.text, f.needle, f.from), f.at) << f.text << " / " << f.needle << " from " << f.from;
}

TEST(Ascii, HexDigitsBothWays) {
    struct Case {
        char c;
        // -1 marks a byte that is no hex digit, as 0 is already the value of '0'.
        int value;
    } cases[] = {
        {'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
        {'g', -1}, {'G', -1}, {'/', -1}, {':', -1}, {'@', -1}, {'`', -1}, {' ', -1}, {'\0', -1}, {'\xff', -1},
    };
    for (const auto& c : cases) EXPECT_EQ(ascii::HexValue(c.c), c.value) << int(c.c);
    const std::string digits = "0123456789ABCDEF";
    for (unsigned v = 0; v < 16; ++v) {
        EXPECT_EQ(ascii::HexDigit(v), digits[v]);
        // 0x30 has its low four bits clear, so adding it must not matter: 10 + 0x30 is 0x3A and
        // still gives 'A'.
        EXPECT_EQ(ascii::HexDigit(v + 0x30), digits[v]) << "only the low four bits count";
        EXPECT_EQ(ascii::HexValue(ascii::HexDigit(v)), static_cast<int>(v));
    }
}

TEST(Ascii, TrimTakesOnlyTheGivenBytesFromTheEnds) {
    struct Case {
        // Here blanks is the set of bytes to take off, both what Trim leaves and left what
        // TrimLeft leaves. The last row shows that a zero byte is kept unless the set names it.
        std::string in, blanks, both, left;
    } cases[] = {
        {"", " \t", "", ""},
        {" \t ", " \t", "", ""},
        {"a", " \t", "a", "a"},
        {"  a b\t", " \t", "a b", "a b\t"},
        {"\ta\t", " \t", "a", "a\t"},
        {"\r\n a \r\n", " \t", "\r\n a \r\n", "\r\n a \r\n"},   // line ends are no blanks by default
        {"\r\n a \r\n", " \t\r\n", "a", "a \r\n"},
        {"\v\f x \f", " \t\v\f", "x", "x \f"},
        {" \0 "s, " ", "\0"s, "\0 "s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ascii::Trim(c.in, c.blanks), c.both) << c.in;
        EXPECT_EQ(ascii::TrimLeft(c.in, c.blanks), c.left) << c.in;
    }
    for (const auto& c : cases) {
        // The result is a part of the input, so its place can be taken from it.
        const std::string_view in = c.in;
        // This covers empty results too: for input that is all blanks the view must still point
        // into the input, and a default view with a null pointer would fail.
        for (std::string_view part : {ascii::Trim(in, c.blanks), ascii::TrimLeft(in, c.blanks)}) {
            EXPECT_GE(part.data(), in.data()) << c.in;
            EXPECT_LE(part.data() + part.size(), in.data() + in.size()) << c.in;
        }
    }
    EXPECT_EQ(ascii::Trim(" \ta \t"), "a") << "blank and tab by default";
    EXPECT_EQ(ascii::TrimLeft(" \ta \t"), "a \t");
}

TEST(Ascii, SplitListTrimsItemsAndLeavesOutEmptyOnes) {
    struct Case {
        std::string in;
        // Only the comma separates, so "a;b" stays one item, and a blank inside an item is kept.
        // Items are trimmed before the check for emptiness, so " , ,\t" gives none.
        std::vector<std::string> items;
    } cases[] = {
        {"", {}},
        {" , ,\t", {}},
        {"a", {"a"}},
        {"a,b,c", {"a", "b", "c"}},
        {" a , b\t,\tc ", {"a", "b", "c"}},
        {",a,,b,", {"a", "b"}},
        {"close, keep-alive", {"close", "keep-alive"}},
        {"a b,c", {"a b", "c"}},
        {"a;b", {"a;b"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (std::string_view item : ascii::SplitList(c.in)) got.emplace_back(item);
        EXPECT_EQ(got, c.items) << c.in;
    }
}

}  // namespace
