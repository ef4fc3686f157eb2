/*
 * Exercises a cookie store kept per host: Set takes one Set-Cookie value, and CookieHeader joins
 * what is held for a host into one header text. The tests cover parsing, replacement by name,
 * separation of hosts, and which cookies go when a host passes the limits on count, cookie size or
 * header size.
 */
#include "core/CookieJar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CookieJar, Table) {
    // A control byte costs the whole cookie, not just the byte: "a=1\x01" leaves nothing of a
    // behind.
    struct C { const char* name; std::vector<const char*> setCookies; const char* expected; } cases[] = {
        {"none", {}, ""},
        {"attributes ignored", {"a=1; Path=/; HttpOnly"}, "a=1"},
        {"two in order", {"a=1", "b=2"}, "a=1; b=2"},
        {"later of same name replaces, keeps its place", {"a=1", "b=2", "a=3; Max-Age=10"}, "a=3; b=2"},
        {"blanks trimmed, empty value kept", {" s = x ", "e="}, "s=x; e="},
        {"no name or no equals sign ignored", {"=v", "novalue", "ok=1"}, "ok=1"},
        {"control bytes dropped", {"a=1\x01", "b=2"}, "b=2"},
    };
    for (const auto& c : cases) {
        http::CookieJar jar;
        // Stored under "Dyn.Test" and read back as "dyn.test", so the host must be matched without
        // regard to case.
        for (const char* sc : c.setCookies) jar.Set("Dyn.Test", sc);
        EXPECT_EQ(jar.CookieHeader("dyn.test"), c.expected) << c.name;
    }
}

std::string Named(int i) { return "c" + std::to_string(i); }

// The jar's bounds: what a host keeps after a series of Set-Cookie values, oldest first out.
TEST(CookieJar, BoundsDropTheOldestFirst) {
    // With name and equals sign each such cookie takes 3002 bytes. Two joined by "; " make 6006,
    // which fits in 8 KB; three make 9010, which does not.
    const std::string big(3000, 'v');
    struct C {
        const char* name;
        // The equals sign is not counted towards a cookie's size: "a" and 4095 bytes of value make
        // 4096 and are kept, while one byte more is ignored and leaves a=1 standing.
        std::vector<std::string> setCookies;
        // In the last row a is set again and pushes the header over its limit. It keeps its first
        // place in the header, yet b is the one that goes.
        std::vector<std::string> kept;   // names in header order
    } cases[] = {
        {"50 distinct names all kept", {}, {}},
        {"51st name pushes out the first", {}, {}},
        {"2000 names keep the newest 50", {}, {}},
        {"4096 bytes of name and value kept", {"a=" + std::string(4095, 'x')}, {"a"}},
        {"4097 bytes ignored, the earlier value stays", {"a=1", "a=" + std::string(4096, 'x')}, {"a"}},
        {"header over 8 KB: oldest go", {"a=" + big, "b=" + big, "c=" + big}, {"b", "c"}},
        {"replacing the oldest keeps it, the next oldest goes",
         {"a=1", "b=" + big, "c=" + big, "a=" + big}, {"a", "c"}},
    };
    // The first three rows are filled by index, so they must stay at the top of the table.
    for (int i = 0; i < 50; ++i) cases[0].setCookies.push_back(Named(i) + "=1"), cases[0].kept.push_back(Named(i));
    for (int i = 0; i < 51; ++i) cases[1].setCookies.push_back(Named(i) + "=1");
    for (int i = 1; i < 51; ++i) cases[1].kept.push_back(Named(i));
    for (int i = 0; i < 2000; ++i) cases[2].setCookies.push_back(Named(i) + "=" + std::to_string(i));
    // 2000 names less the 50 kept makes c1950 the oldest survivor.
    for (int i = 1950; i < 2000; ++i) cases[2].kept.push_back(Named(i));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http::CookieJar jar;
        for (const std::string& sc : c.setCookies) jar.Set("h.test", sc);
        std::string header = jar.CookieHeader("h.test");
        EXPECT_LE(jar.Count("h.test"), http::CookieJar::kMaxCookiesPerHost);
        EXPECT_LE(header.size(), http::CookieJar::kMaxHeaderBytes);
        std::vector<std::string> names;
        // Splits the header back into names. This relies on the values above holding neither an
        // equals sign nor "; "; after the last cookie the position is set to the end, which stops
        // the loop.
        for (std::size_t at = 0; at < header.size();) {
            std::size_t eq = header.find('=', at);
            names.push_back(header.substr(at, eq - at));
            std::size_t next = header.find("; ", eq);
            at = next == std::string::npos ? header.size() : next + 2;
        }
        EXPECT_EQ(names, c.kept);
        // Checked besides the header, so that a cookie left out of the header but still stored
        // would be noticed.
        EXPECT_EQ(jar.Count("h.test"), c.kept.size());
    }
    // Another host's cookies are not touched by one host's overflow.
    http::CookieJar jar;
    jar.Set("other.test", "keep=1");
    for (int i = 0; i < 200; ++i) jar.Set("h.test", Named(i) + "=1");
    EXPECT_EQ(jar.CookieHeader("other.test"), "keep=1");
}

TEST(CookieJar, PerHost) {
    http::CookieJar jar;
    jar.Set("a.test", "x=1");
    jar.Set("b.test", "y=2");
    EXPECT_EQ(jar.CookieHeader("a.test"), "x=1");
    EXPECT_EQ(jar.CookieHeader("b.test"), "y=2");
    EXPECT_EQ(jar.CookieHeader("c.test"), "");
    jar.Clear();
    EXPECT_EQ(jar.CookieHeader("a.test"), "");
}

}  // namespace
