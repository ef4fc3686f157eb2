#include "core/Base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace std::string_literals;

TEST(Base64, EncodesAndDecodesTheStandardVectors)
{
    // RFC 4648 section 10, plus bytes that use the last two symbols and a zero byte.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff\xbf", "+/+/"},
        {"\0\0\0"s, "AAAA"},
        {"\x01\x00"s, "AQA="},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(Base64Encode(plain), encoded);
        EXPECT_EQ(Base64Decode(encoded), plain) << encoded;
    }
}

TEST(Base64, EveryByteValueAndLengthRoundTrips)
{
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    for (size_t len = 0; len <= bytes.size(); ++len) {
        std::string part = bytes.substr(bytes.size() - len);
        std::string text = Base64Encode(part);
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(Base64Decode(text), part) << len;
    }
}

TEST(Base64, RejectsDamagedText)
{
    const char* bad[] = {
        "Zg",        // length not a multiple of 4
        "Zg=",
        "Zm9vY",
        "Zm9v====",
        "Z===",      // three pads
        "====",
        "Zm=v",      // pad inside a group
        "Zg==Zm8=",  // pad before the end
        "Zm9v Yg==", // blank
        "Zm9v\nYg==",
        "Zm9-",      // URL-safe alphabet is not ours
        "Zm9_",
        "Zm9*",
        "Zh==",      // unused bits set
        "Zm9=",
    };
    for (const char* text : bad) {
        EXPECT_EQ(Base64Decode(text), std::nullopt) << text;
    }
}

} // namespace
