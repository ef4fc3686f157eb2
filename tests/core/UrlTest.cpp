#include "core/Url.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseUrl, Table) {
    struct C { const char* in; bool ok; const char* host; unsigned port; const char* target; bool secure = false; } cases[] = {
        {"http://dyn.test/cgi-bin/x.exe?a=1&b=2", true, "dyn.test", 80, "/cgi-bin/x.exe?a=1&b=2"},
        {"HTTP://Echo.Test:81/api/getip.cfm", true, "Echo.Test", 81, "/api/getip.cfm"},
        {"http://127.0.0.1:65535", true, "127.0.0.1", 65535, "/"},
        {"http://h?q=1", true, "h", 80, "/?q=1"},
        {"https://h/", true, "h", 443, "/", true},
        {"HTTPS://h:8443/api/getip.cfm", true, "h", 8443, "/api/getip.cfm", true},
        {"https://h:80?q", true, "h", 80, "/?q", true},
        {"https:/h/", false, "", 0, ""},
        {"httpss://h/", false, "", 0, ""},
        {"https://", false, "", 0, ""},
        {"http://", false, "", 0, ""},
        {"http://h:0/", false, "", 0, ""},
        {"http://h:65536/", false, "", 0, ""},
        {"http://h:8x/", false, "", 0, ""},
        {"http://h:/", false, "", 0, ""},
        {"http://user@h/", false, "", 0, ""},
        {"http://h/a b", false, "", 0, ""},
        {"http://h/a\r\nX: y", false, "", 0, ""},
        {"http://h/#frag", false, "", 0, ""},
        {"ftp://h/", false, "", 0, ""},
    };
    for (const auto& c : cases) {
        auto url = http::ParseUrl(c.in);
        ASSERT_EQ(url.has_value(), c.ok) << c.in;
        if (!url) continue;
        EXPECT_EQ(url->secure, c.secure) << c.in;
        EXPECT_EQ(url->host, c.host) << c.in;
        EXPECT_EQ(url->port, c.port) << c.in;
        EXPECT_EQ(url->target, c.target) << c.in;
    }
}

TEST(PercentEncodeQueryComponent, OnlyUnreservedStay) {
    struct C { std::string in, out; } cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"p&w=d#x y\\z", "p%26w%3Dd%23x%20y%5Cz"},
        {"+/?%", "%2B%2F%3F%25"},
        {std::string("\xe9\x00\xff", 3), "%E9%00%FF"},
    };
    for (const auto& c : cases) EXPECT_EQ(http::PercentEncodeQueryComponent(c.in), c.out) << c.in;
}

TEST(ParseHostPort, DefaultPortAndErrors) {
    struct C { const char* in; unsigned def; bool ok; const char* host; unsigned port; } cases[] = {
        {"dyn.orbu.example", 81, true, "dyn.orbu.example", 81},
        {"dyn.orbu.example", 80, true, "dyn.orbu.example", 80},
        {"  127.0.0.1:8081 ", 81, true, "127.0.0.1", 8081},
        {"", 81, false, "", 0},
        {":81", 81, false, "", 0},
        {"host:", 81, false, "", 0},
        {"host:99999", 81, false, "", 0},
        {"host/path", 81, false, "", 0},
        {"ho st", 81, false, "", 0},
    };
    for (const auto& c : cases) {
        auto hp = http::ParseHostPort(c.in, c.def);
        ASSERT_EQ(hp.has_value(), c.ok) << c.in;
        if (!hp) continue;
        EXPECT_EQ(hp->host, c.host) << c.in;
        EXPECT_EQ(hp->port, c.port) << c.in;
    }
}

TEST(BuildHttpUrl, PortOnlyWhenNot80) {
    EXPECT_EQ(http::BuildHttpUrl("h", 80, "/p?q"), "http://h/p?q");
    EXPECT_EQ(http::BuildHttpUrl("h", 81, "/api/getip.cfm"), "http://h:81/api/getip.cfm");
    auto back = http::ParseUrl(http::BuildHttpUrl("h", 8080, "/x"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->port, 8080u);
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
    };
    for (const auto& c : cases) {
        auto e = http::ParseEndpoint(c.in, c.def);
        ASSERT_EQ(e.has_value(), c.ok) << c.in;
        if (!e) continue;
        EXPECT_EQ(e->secure, c.secure) << c.in;
        EXPECT_EQ(e->host, c.host) << c.in;
        EXPECT_EQ(e->port, c.port) << c.in;
    }
}

TEST(BuildUrl, PortOnlyWhenNotTheSchemesDefaultAndBackAgain) {
    struct C { http::Endpoint e; const char* target; const char* url; } cases[] = {
        {{false, "h", 80}, "/p?q", "http://h/p?q"},
        {{false, "h", 443}, "/p", "http://h:443/p"},
        {{true, "h", 443}, "/cgi-bin/x.exe?a=%26", "https://h/cgi-bin/x.exe?a=%26"},
        {{true, "h", 80}, "/", "https://h:80/"},
        {{true, "localhost", 4443}, "", "https://localhost:4443/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(http::BuildUrl(c.e, c.target), c.url);
        auto back = http::ParseUrl(c.url);
        ASSERT_TRUE(back) << c.url;
        EXPECT_EQ(back->secure, c.e.secure) << c.url;
        EXPECT_EQ(back->host, c.e.host) << c.url;
        EXPECT_EQ(back->port, c.e.port) << c.url;
    }
}

}  // namespace
