#include "settings/Protect.h"

#include "TempFolder.h"
#include "core/Base64.h"
#include "core/Exception.h"
#include "settings/IniFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(Protect, RoundTripsAndNeverStoresThePlainPassword)
{
    const std::string passwords[] = {
        "secret-password", "p&w=d#1 \\x", "\xe4\xf6\xfc\xdf-umlauts", std::string(3000, 'q'), "a\0b"s, "",
    };
    for (const auto& plain : passwords) {
        const std::string stored = ProtectPassword(plain);
        EXPECT_TRUE(IsProtected(stored));
        ASSERT_EQ(stored.rfind("dpapi:", 0), 0u);
        const auto blob = Base64Decode(stored.substr(6));
        ASSERT_TRUE(blob.has_value()) << stored;
        if (plain.size() > 3) {
            EXPECT_EQ(stored.find(plain), std::string::npos);
            EXPECT_EQ(blob->find(plain), std::string::npos);
        }
        EXPECT_EQ(UnprotectPassword(stored), plain);
    }
}

TEST(Protect, PlainValuesPassUnchanged)
{
    for (const std::string plain : {"none", "secret", "", "DPAPI:AAAA", "dpapi", " dpapi:AAAA"}) {
        EXPECT_FALSE(IsProtected(plain)) << plain;
        EXPECT_EQ(UnprotectPassword(plain), plain);
    }
}

TEST(Protect, DamagedProtectedValuesRaise)
{
    std::string flipped = *Base64Decode(ProtectPassword("secret-password").substr(6));
    flipped.back() ^= 0x55;
    const std::string damaged[] = {
        "dpapi:",
        "dpapi:not base64!",
        "dpapi:AAAA",
        "dpapi:" + Base64Encode("random bytes that are no blob at all"),
        "dpapi:" + Base64Encode(flipped),
        ProtectPassword("secret-password").substr(0, 40),
    };
    for (const auto& stored : damaged) {
        try {
            UnprotectPassword(stored);
            ADD_FAILURE() << "no exception for " << stored;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "The stored password cannot be read");
        }
    }
}

TEST(Protect, AProtectedPasswordSurvivesTheSettingsFile)
{
    TempFolder folder;
    const std::string path = folder.File("ORBU.INI");
    const std::string plain = "s3cr3t p@ss";
    TIniFile ini(path);
    ini.WriteString("joe.example", "password", ProtectPassword(plain));
    EXPECT_EQ(ReadBytes(path).find(plain), std::string::npos);
    EXPECT_EQ(UnprotectPassword(TIniFile(path).ReadString("joe.example", "password", "none")), plain);
}

} // namespace
