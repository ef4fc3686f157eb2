#include "core/CookieJar.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(CookieJar, Table) {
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
        for (const char* sc : c.setCookies) jar.Set("Dyn.Test", sc);
        EXPECT_EQ(jar.CookieHeader("dyn.test"), c.expected) << c.name;
    }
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
