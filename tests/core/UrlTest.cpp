/*
 * Table-driven checks of the http helpers that guard what goes into a request: the target check,
 * the query encoder and the endpoint parser. Each test walks its own table and streams the input
 * text into the failure message, so a failing row can be found. The tests share no state and can
 * run in any order.
 */
#include "core/Url.h"

#include <gtest/gtest.h>

namespace {

// What the client sends as the request line's target, and what it refuses to send.
TEST(IsRequestTarget, OnlyWhatARequestLineCanCarry) {
    // A target must start with a slash, and blanks, control characters and a fragment are refused:
    // a space would end the target early, and CR LF would start a new header line. Text that is
    // already percent-encoded passes as it is.
    struct C { const char* in; bool ok; } cases[] = {
        {"/cgi-bin/x.exe?a=1&b=2", true},
        {"/api/getip.cfm", true},
        {"/", true},
        {"/?q=1", true},
        {"/a%20b", true},
        {"", false},
        {"cgi-bin/x.exe", false},
        {"?q=1", false},
        {"/a b", false},
        {"/a\tb", false},
        {"/a\r\nX: y", false},
        {"/a\x7f", false},
        {"/#frag", false},
    };
    for (const auto& c : cases) EXPECT_EQ(http::IsRequestTarget(c.in), c.ok) << c.in;
}

TEST(PercentEncodeQueryComponent, OnlyUnreservedStay) {
    // The fields are std::string because the last row holds a zero byte; its explicit length of 3
    // keeps the bytes after it. Encoding goes byte by byte with uppercase hex, and a space becomes
    // %20, never a plus.
    struct C { std::string in, out; } cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"p&w=d#x y\\z", "p%26w%3Dd%23x%20y%5Cz"},
        {"+/?%", "%2B%2F%3F%25"},
        {std::string("\xe9\x00\xff", 3), "%E9%00%FF"},
    };
    for (const auto& c : cases) EXPECT_EQ(http::PercentEncodeQueryComponent(c.in), c.out) << c.in;
}

// The two endpoint settings: plain host[:port] as before, or a URL that names the scheme.
TEST(ParseEndpoint, SchemesDefaultPortsAndErrors) {
    struct C { const char* in; unsigned def; bool ok; bool secure; const char* host; unsigned port; } cases[] = {
        {"dyn.orbu.example", 80, true, false, "dyn.orbu.example", 80},
        {"echo.example", 81, true, false, "echo.example", 81},
        {" 127.0.0.1:8081\t", 81, true, false, "127.0.0.1", 8081},
        {"http://dyn.example", 80, true, false, "dyn.example", 80},
        {"http://echo.example", 81, true, false, "echo.example", 81},
        {"HTTP://echo.example:8081/", 81, true, false, "echo.example", 8081},
        {"https://dyn.example", 80, true, true, "dyn.example", 443},
        {"https://echo.example", 81, true, true, "echo.example", 443},
        {"HttpS://Dyn.Example:8443", 80, true, true, "Dyn.Example", 8443},
        {"https://dyn.example/", 80, true, true, "dyn.example", 443},
        {"  https://localhost:4443/ ", 81, true, true, "localhost", 4443},
        {"https://", 80, false, false, "", 0},
        {"https:///", 80, false, false, "", 0},
        {"https://h:", 80, false, false, "", 0},
        {"https://h:0", 80, false, false, "", 0},
        {"https://h//", 80, false, false, "", 0},
        {"https://h/path", 80, false, false, "", 0},
        {"https://h?x=1", 80, false, false, "", 0},
        {"https://user@h", 80, false, false, "", 0},
        {"https:h", 80, false, false, "", 0},
        {"ftp://h", 80, false, false, "", 0},
        {"h/", 80, false, false, "", 0},
        {"", 80, false, false, "", 0},
        {"   ", 80, false, false, "", 0},
        {"HTTP://Echo.Test:81", 80, true, false, "Echo.Test", 81},
        {"http://127.0.0.1:65535", 81, true, false, "127.0.0.1", 65535},
        {"https://h:80", 80, true, true, "h", 80},
        {"dyn.orbu.example:443", 80, true, false, "dyn.orbu.example", 443},
        {":81", 81, false, false, "", 0},
        {"host:", 81, false, false, "", 0},
        {"host:99999", 81, false, false, "", 0},
        {"h:65536", 81, false, false, "", 0},
        {"h:8x", 81, false, false, "", 0},
        {"host/path", 81, false, false, "", 0},
        {"ho st", 81, false, false, "", 0},
        {"http://", 80, false, false, "", 0},
        {"https:/h", 80, false, false, "", 0},
        {"httpss://h", 80, false, false, "", 0},
        {"http://user@h", 80, false, false, "", 0},
        {"http://h#frag", 80, false, false, "", 0},
        {"[::1]:80", 80, false, false, "", 0},
    };
    for (const auto& c : cases) {
        auto e = http::ParseEndpoint(c.in, c.def);
        // Has to be an ASSERT, since the lines below dereference the result. For refused rows the
        // loop moves on, so their empty host and zero port are never compared.
        ASSERT_EQ(e.has_value(), c.ok) << c.in;
        if (!e) continue;
        EXPECT_EQ(e->secure, c.secure) << c.in;
        EXPECT_EQ(e->host, c.host) << c.in;
        EXPECT_EQ(e->port, c.port) << c.in;
    }
}

}  // namespace
