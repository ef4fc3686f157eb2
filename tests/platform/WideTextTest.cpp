// The conversions between the program's ANSI texts, UTF-8 messages and UTF-16 paths.
#include "platform/WideText.h"

#include "platform/Win.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// "Ünïcode-日本-😀" in its three forms.
const std::string kUtf8 = "\xC3\x9C" "n\xC3\xAF" "code-\xE6\x97\xA5\xE6\x9C\xAC-\xF0\x9F\x98\x80";
const std::wstring kWide = L"\u00DCn\u00EFcode-\u65E5\u672C-\U0001F600";

TEST(WideText, ConvertsBetweenUtf8AndUtf16Whole) {
    ASSERT_EQ(kWide.size(), 13u);   // the emoji is a surrogate pair
    EXPECT_EQ(WideFromUtf8(kUtf8), kWide);
    EXPECT_EQ(Utf8FromWide(kWide), kUtf8);
    EXPECT_EQ(WideFromUtf8(""), L"");
    EXPECT_EQ(Utf8FromWide(L""), "");
    // A zero inside a text is part of it.
    EXPECT_EQ(Utf8FromWide(std::wstring(L"a\0b", 3)), std::string("a\0b", 3));
}

// The table is written for the code page of the test prefix, Windows-1252.
TEST(WideText, AnsiTextsTakeTheirCharactersAlong) {
    ASSERT_EQ(GetACP(), 1252u);
    struct Case {
        std::string ansi;
        std::wstring wide;
        std::string utf8;
    } cases[] = {
        {"plain", L"plain", "plain"},
        {"\xDCn\xEF", L"\u00DCn\u00EF", "\xC3\x9Cn\xC3\xAF"},
        {"\x80", L"\u20AC", "\xE2\x82\xAC"},   // the euro sign sits at 0x80 in this code page
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WideFromAnsi(c.ansi), c.wide) << c.ansi;
        EXPECT_EQ(Utf8FromAnsi(c.ansi), c.utf8) << c.ansi;
    }
}

TEST(WideText, AnsiForFileSpellsWhatTheCodePageCannotHold) {
    ASSERT_EQ(GetACP(), 1252u);
    struct Case {
        const char* why;
        std::string utf8;
        std::string ansi;
    } cases[] = {
        {"ASCII stays", "Unable to write to C:\\ORBU\\ORBU.INI", "Unable to write to C:\\ORBU\\ORBU.INI"},
        {"Latin-1 becomes its byte", "\xC3\x9C" "n\xC3\xAF", "\xDCn\xEF"},
        {"the euro sign is in the code page", "\xE2\x82\xAC", "\x80"},
        {"CJK by code point", "\xE6\x97\xA5\xE6\x9C\xAC", "\\u{65E5}\\u{672C}"},
        {"beyond the basic plane", "\xF0\x9F\x98\x80", "\\u{1F600}"},
        {"no look-alike: A with macron is not A", "\xC4\x80", "\\u{100}"},
        {"the whole folder", "C:\\" + kUtf8 + "\\ORBU.INI", "C:\\\xDCn\xEF" "code-\\u{65E5}\\u{672C}-\\u{1F600}\\ORBU.INI"},
        {"bytes that are no UTF-8 are kept", "caf\xE9 \xE9t\xE9", "caf\xE9 \xE9t\xE9"},
        {"an overlong form is no UTF-8", "\xC0\xAF", "\xC0\xAF"},
        {"an encoded surrogate is no UTF-8", "\xED\xA0\x80", "\xED\xA0\x80"},
        {"a cut sequence at the end", "x\xE6\x97", "x\xE6\x97"},
        {"a question mark stays one", "?", "?"},
    };
    for (const Case& c : cases) EXPECT_EQ(AnsiForFile(c.utf8), c.ansi) << c.why;
}

}  // namespace
