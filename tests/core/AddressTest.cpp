#include "core/Address.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(IsDottedIPv4, Table) {
    struct C { const char* in; bool ok; } cases[] = {
        {"1.2.3.4", true}, {"0.0.0.0", true}, {"255.255.255.255", true}, {"192.168.100.10", true},
        {"", false}, {"1.2.3", false}, {"1.2.3.4.5", false}, {"256.1.1.1", false}, {"1.2.3.04", false},
        {"1..3.4", false}, {"1.2.3.4.", false}, {".1.2.3", false}, {" 1.2.3.4", false}, {"1.2.3.4\n", false},
        {"1.2.3.a", false}, {"1234.1.1.1", false}, {"-1.2.3.4", false}, {"1.2.3.4:80", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsDottedIPv4(c.in), c.ok) << c.in;
}

TEST(EchoBodyToAddress, Table) {
    // The last row gives its length, 8, so that the zero byte belongs to the body; unlike a line
    // end it is not trimmed, and the body is refused.
    struct C { std::string body, address; } cases[] = {
        {"1.2.3.4", "1.2.3.4"},
        {"1.2.3.4\r\n", "1.2.3.4"},
        {" \t1.2.3.4\n\n", "1.2.3.4"},
        {"", ""},
        {"\r\n", ""},
        {"<html><body>Log in</body></html>", "127.0.0.1"},
        {"1.2.3.4\r\n5.6.7.8", "127.0.0.1"},
        {"300.1.1.1", "127.0.0.1"},
        {std::string("1.2.3.4\0", 8), "127.0.0.1"},
    };
    for (const auto& c : cases) EXPECT_EQ(EchoBodyToAddress(c.body), c.address) << c.body;
}

TEST(RasAddressText, Table) {
    // The field has 17 places so that the sixteen-character row still has room for its literal's
    // closing zero.
    struct C { const char* name; char field[17]; unsigned long err; const char* address; } cases[] = {
        {"good", "10.1.2.3", 0, "10.1.2.3"},
        {"longest address", "255.255.255.255", 0, "255.255.255.255"},
        {"projection error", "10.1.2.3", 720, "127.0.0.1"},
        {"empty", "", 0, "127.0.0.1"},
        {"not an address", "garbage", 0, "127.0.0.1"},
        {"sixteen characters, no zero", "1111111111111111", 0, "127.0.0.1"},
    };
    for (const auto& c : cases) EXPECT_EQ(RasAddressText(c.field, c.err), c.address) << c.name;
    // Reading stops at 16 characters: what follows the field is never looked at.
    char padded[20] = "1.2.3.4";
    EXPECT_EQ(RasAddressText(padded, 0), "1.2.3.4");
    EXPECT_EQ(RasAddressText(nullptr, 0), "127.0.0.1");
}

}  // namespace
