/*
 * Checks the two steps from a reply body to its meaning: the code is cut out of the title, then
 * turned into a message and an updated flag. The two results follow different rules, since a
 * message needs the exact code while 1015 anywhere in it counts as updated. X1015X therefore has
 * no message and still means updated.
 */
#include "core/ReplyCode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(ReplyCode, ExtractsTheTitleOfTheBody)
{
    struct Case {
        // Holds the zero byte of the last case. Its literal is in two pieces because \0 followed
        // directly by 15 would be read as the single escape \015.
        std::string body;
        std::string code;
    };
    const Case cases[] = {
        {"<html><title>1015</title></html>", "1015"},
        {"<HTML><TITLE>1002</TITLE></HTML>", "1002"},
        {"<TiTlE>1014</tItLe>", "1014"},
        {"<title> 1015</title>", " 1015"},                      // untrimmed
        {"<title>\r\n1015\r\n</title>", "\r\n1015\r\n"},
        {"<title>code abc</title>", "CODE ABC"},                 // the code is upper-cased too
        {"<title>1015", "1015"},                                 // no closing tag: to the end
        {"<title>1015</body></html>", "1015</BODY></HTML>"},
        {"<title></title>", ""},
        {"<title>1025</title><title>1015</title>", "1025"},      // the first title only
        {"</title><title>1002</title>", "1002"},                 // a close before the open is skipped
        {"<title>a<title>b</title>", "A<TITLE>B"},
        {"no title here 1015", ""},                              // no "<TITLE>": no code
        {"</TITLE>1015", ""},
        {"<title 1015</title>", ""},
        {"", ""},
        {"<title>10\0" "15</title>"s, "10\0" "15"s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractReplyCode(c.body), c.code) << c.body;
    }
}

TEST(ReplyCode, MessagesByExactCodeAndStatusByContainment)
{
    struct Case {
        const char* code;
        // Empty for a code without a text of its own, so that the caller can tell this from a
        // message.
        std::optional<std::string> message;
        bool updated;
    };
    const Case cases[] = {
        {"1002", "Incorrect Password", false},
        {"1014", "Invalid Hostname", false},
        {"1015", "Host Now Points To 10.1.2.3", true},
        {"1025", "Account Not Yet Activated", false},
        {" 1015", std::nullopt, true},
        {"1015 ", std::nullopt, true},
        {"X1015X", std::nullopt, true},
        {"10151", std::nullopt, true},
        {"101", std::nullopt, false},
        {"1002 ", std::nullopt, false},
        {"", std::nullopt, false},
        {"9999", std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessageForCode(c.code, "10.1.2.3"), c.message) << '"' << c.code << '"';
        EXPECT_EQ(CodeMeansUpdated(c.code), c.updated) << '"' << c.code << '"';
    }
    // The address is appended unchecked, so an empty one leaves the blank at the end.
    EXPECT_EQ(MessageForCode("1015", ""), "Host Now Points To ");
}

} // namespace
