/*
 * Checks that passwords survive being protected for storage and that damaged stored forms are
 * refused. Protected text is the prefix "dpapi:" followed by Base64 of an encrypted blob; text
 * without that exact prefix is taken as plain and handed back as it is. The last test sends a
 * protected password through a settings file on disk.
 */
#include "settings/Protect.h"

#include "TempFolder.h"
#include "core/Base64.h"
#include "core/Exception.h"
#include "platform/WideText.h"
#include "settings/IniFiles.h"

#include <gtest/gtest.h>

#include <string>

using namespace orbu::test;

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
        // An empty string is found at position 0 of any text, and three bytes could turn up in a
        // blob by chance, so short passwords skip the search.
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
    // XOR with a nonzero mask always changes the byte, while the length and the Base64 stay valid,
    // so the refusal has to come from decryption.
    flipped.back() ^= 0x55;
    // Values that reach the decryption carry its refusal as the cause; the others never get there.
    const struct {
        std::string stored;
        // The value cut to 40 characters keeps 34 of Base64, no multiple of four, so it fails
        // before decryption.
        bool decrypted;
    } damaged[] = {
        {"dpapi:", false},
        {"dpapi:not base64!", false},
        {"dpapi:AAAA", true},
        {"dpapi:" + Base64Encode("random bytes that are no blob at all"), true},
        {"dpapi:" + Base64Encode(flipped), true},
        {ProtectPassword("secret-password").substr(0, 40), false},
    };
    for (const auto& c : damaged) {
        try {
            UnprotectPassword(c.stored);
            ADD_FAILURE() << "no exception for " << c.stored;
        } catch (const EPasswordUnreadable& e) {
            EXPECT_EQ(e.Message(), "The stored password cannot be read");
            EXPECT_EQ(e.HasCause(), c.decrypted) << c.stored << ": " << e.Details();
        }
    }
}

TEST(Protect, AProtectedPasswordSurvivesTheSettingsFile)
{
    TempFolder folder;
    const std::string path = folder.File("ORBU.INI");
    const std::string plain = "s3cr3t p@ss";
    TIniFile ini(WideFromAnsi(path));
    TIniFile::TChange change = ini.Change();
    change.WriteString("joe.example", "password", ProtectPassword(plain));
    change.Commit();
    EXPECT_EQ(ReadBytes(path).find(plain), std::string::npos);
    // A new TIniFile reads the committed file; a lost key would give "none", which passes through
    // unchanged and fails the comparison.
    EXPECT_EQ(UnprotectPassword(TIniFile(WideFromAnsi(path)).ReadString("joe.example", "password", "none")), plain);
}

} // namespace
