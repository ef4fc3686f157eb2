// A host's section read, written and moved as one value.
#include "settings/HostRecord.h"

#include "SettingsFileTest.h"
#include "TempFolder.h"
#include "core/ValueText.h"
#include "platform/WideText.h"
#include "settings/IniFiles.h"
#include "settings/SettingsKeys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace orbu::test;

namespace {

// Each test seeds a settings file through Prepared, runs one host operation on it, and compares
// the result with a HostEntry or with the exact bytes of the file. Reads go straight through the
// TIniFile. Writes, recorded outcomes and moves are first gathered in a change and reach the file
// at Commit, so the bytes are checked after that call. Comparing whole files also exposes a key
// that was added, dropped or reordered by accident. The last test needs no file: it pins the key
// table that supplies the names and defaults.
class HostRecordTest : public SettingsFileTest {
protected:
    // The stamps in these tests are spelled with a point. Under a comma separator 46000.25 would
    // not parse and would read as its default, and 46000.5 would be written as 46000,5.
    void SetUp() override { OverrideSettingsDecimalSeparator('.'); }
};

TEST_F(HostRecordTest, ReadsEveryKeyOfTheSection)
{
    // The account in [config] is a decoy: a lookup not confined to the host's section would return
    // it. The flag is stored as 0x1 to show that a hex number counts as true.
    TIniFile ini = Prepared(
        "[config]\r\naccount=not this one\r\n"
        "[Home.dns.example]\r\n"
        "account=me\r\npassword=dpapi:AAAA\r\nhostname=home\r\ndomain=dns.example\r\n"
        "ip=10.1.2.3\r\nlasttry=46000.25\r\nmessage=Incorrect Password\r\nupdated=0x1\r\n");
    const HostEntry expected{.account = "me",
                             .password = "dpapi:AAAA",
                             .hostname = "home",
                             .domain = "dns.example",
                             .ip = "10.1.2.3",
                             .lastTry = 46000.25,
                             .message = "Incorrect Password",
                             .updated = true};
    // Section names match without regard to case.
    EXPECT_EQ(settings::ReadHost(ini, "home.DNS.example"), expected);
}

TEST_F(HostRecordTest, MissingKeysGiveTheTableDefaults)
{
    // Neither yes nor never is a number, so updated falls back to false and lasttry to 0, just as
    // if the keys were missing.
    TIniFile ini = Prepared("[h]\r\nip=\r\nupdated=yes\r\nlasttry=never\r\n");
    HostEntry expected;
    expected.ip = "";  // present and empty: a text keeps it
    EXPECT_EQ(settings::ReadHost(ini, "h"), expected);
    EXPECT_EQ(settings::ReadHost(ini, "no such host"), HostEntry{});
    // The entry's defaults are the table's.
    const HostEntry blank;
    std::vector<std::string> defaults;
    // The table holds its defaults as text, so the stamp and the flag of the blank entry are
    // formatted before the comparison. The order counts too: host keys must stand in the table in
    // the order listed here.
    for (const settings::KeyInfo& key : settings::KeyTable())
        if (key.place == settings::KeyPlace::Host) defaults.push_back(key.dflt);
    EXPECT_EQ(defaults, (std::vector<std::string>{blank.account, blank.password, blank.hostname, blank.domain,
                                                  blank.ip, FormatTimeStamp(blank.lastTry, '.'), blank.message,
                                                  FormatFlag(blank.updated)}));
}

TEST_F(HostRecordTest, WritesTheNamedFieldsInTheirOrderAndNothingElse)
{
    TIniFile ini = Prepared("[h]\r\naccount=a\r\nmessage=kept\r\n[other]\r\nip=1.1.1.1\r\n");
    // Account and message differ from what the file holds, so writing a field that was not named
    // would change the expected bytes.
    const HostEntry entry{.account = "changed but not named",
                          .ip = "10.0.0.1",
                          .lastTry = 46000.5,
                          .message = "not named either",
                          .updated = true};
    auto change = ini.Change();
    // The list runs Updated, Ip, LastTry, unlike the order of the members in HostEntry. The
    // section has none of these keys yet, so they are appended in list order, ahead of [other].
    settings::WriteHost(change, "h", entry, {HostField::Updated, HostField::Ip, HostField::LastTry});
    change.Commit();
    EXPECT_EQ(ReadBytes(path), "[h]\r\naccount=a\r\nmessage=kept\r\nupdated=1\r\nip=10.0.0.1\r\nlasttry=46000.5\r\n"
                               "[other]\r\nip=1.1.1.1\r\n");

    // Every field, into a new section.
    const HostEntry full{.account = "acct", .password = "pw", .hostname = "n", .domain = "d.example"};
    auto second = ini.Change();
    settings::WriteHost(second, "n.d.example", full,
                        {HostField::Account, HostField::Password, HostField::Hostname, HostField::Domain,
                         HostField::Ip, HostField::LastTry, HostField::Message, HostField::Updated});
    second.Commit();
    EXPECT_EQ(settings::ReadHost(ini, "n.d.example"), full);
    // A search rather than an equality, because the file still holds the sections from the first
    // change.
    EXPECT_NE(ReadBytes(path).find("[n.d.example]\r\naccount=acct\r\npassword=pw\r\nhostname=n\r\ndomain=d.example\r\n"
                                   "ip=127.0.0.1\r\nlasttry=0\r\nmessage=\r\nupdated=0\r\n"),
              std::string::npos)
        << ReadBytes(path);
}

// What an exchange leaves in the section, in the order written, and nothing beside it.
TEST_F(HostRecordTest, AnOutcomeRecordsItsValuesOnly)
{
    struct Case {
        const char* name;
        UpdateOutcome outcome;
        std::string after;
    };
    const std::string before = "[h]\r\naccount=a\r\n";
    // The key order differs by outcome: a reply or a failure puts updated last, while loopback
    // puts it first and leaves message out. An abandoned exchange queues nothing, so the commit
    // leaves the bytes as they were.
    const Case cases[] = {
        {"reply", ReplyOutcome("<title>1015</title>", "old", "10.0.0.1"),
         before + "ip=10.0.0.1\r\nlasttry=46000.5\r\nmessage=Host Now Points To 10.0.0.1\r\nupdated=1\r\n"},
        {"failure", FailureOutcome(UpdateFailure::Request, "old"),
         before + "ip=10.0.0.1\r\nlasttry=46000.5\r\nmessage=Error Connecting To Server\r\nupdated=0\r\n"},
        {"loopback", LoopbackOutcome("old"), before + "updated=1\r\nip=10.0.0.1\r\nlasttry=46000.5\r\n"},
        {"abandoned", FailureOutcome(UpdateFailure::Abandoned, "old"), before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIniFile ini = Prepared(before);
        auto change = ini.Change();
        // Address and time are the same for all cases, so differences between the results come
        // from the outcome alone.
        settings::RecordOutcome(change, "h", c.outcome, "10.0.0.1", 46000.5);
        change.Commit();
        EXPECT_EQ(ReadBytes(path), c.after);
    }
}

TEST_F(HostRecordTest, AMoveTakesEveryKnownKeyAsStored)
{
    struct Case {
        const char* name;
        std::string before;
        const char* from;
        const char* to;
        std::string after;
    };
    // These spellings tell a raw copy from a parsed one. With the point as separator, 46000,25
    // would parse to 0 and 0x1 to true, so a move by way of HostEntry would write lasttry=0 and
    // updated=1.
    const std::string keys = "account=me\r\npassword=dpapi:QUJD\r\nhostname=old\r\ndomain=dns.example\r\n"
                             "ip=10.1.2.3\r\nlasttry=46000,25\r\nmessage=m\r\nupdated=0x1\r\n";
    const Case cases[] = {
        // Values go as they stand (a comma stamp, a hex flag, the protected password); a key the
        // program does not know stays behind; a key the section lacks stays missing.
        {"every key",
         "[old.dns.example]\r\n" + keys + "extra=x\r\n[z]\r\nk=v\r\n", "old.dns.example", "new.dns.example",
         "[z]\r\nk=v\r\n[new.dns.example]\r\n" + keys},
        {"some keys", "[a]\r\nhostname=a\r\nupdated=1\r\n", "a", "b", "[b]\r\nhostname=a\r\nupdated=1\r\n"},
        // Every section of the old name goes; the first one holds.
        {"twice", "[a]\r\nip=1\r\n[x]\r\n[A]\r\nip=2\r\n", "a", "b", "[x]\r\n[b]\r\nip=1\r\n"},
        // A change of case alone: the file shows the new spelling.
        {"case alone", "[Home]\r\nip=1\r\n", "Home", "home", "[home]\r\nip=1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIniFile ini = Prepared(c.before);
        auto change = ini.Change();
        // When only the case changes, both names match the same section. The old one must
        // therefore be erased before the new one is written: the other order would keep the old
        // spelling or erase the moved keys. The moved section lands at the end of the file, as a
        // new one does.
        settings::MoveHost(change, ini, c.from, c.to);
        change.Commit();
        EXPECT_EQ(ReadBytes(path), c.after);
    }
}

TEST(KeyTable, EveryKeyOnceConfigFirst)
{
    std::vector<std::string> config, hosts;
    std::set<std::string> names;
    bool hostSeen = false;
    for (const settings::KeyInfo& key : settings::KeyTable()) {
        (key.place == settings::KeyPlace::Config ? config : hosts).push_back(key.name);
        // The prefix keeps the two places apart, so a name may occur once in each. A second ip
        // among the host keys would make h:ip again, insert would report false, and the check
        // would fail.
        EXPECT_TRUE(names.insert(std::string(key.place == settings::KeyPlace::Config ? "c:" : "h:") + key.name).second)
            << key.name;
        if (key.place == settings::KeyPlace::Host) {
            hostSeen = true;
        } else {
            // Once a host key has been met, a later config key breaks the grouping.
            EXPECT_FALSE(hostSeen) << key.name;
        }
    }
    // The full lists pin names and order, so adding, renaming or moving a key in the table means
    // changing them here as well.
    EXPECT_EQ(config, (std::vector<std::string>{"frmheight", "frmwidth", "c0width", "c1width", "c2width", "c3width",
                                                "rbnmodem", "rbncabledsl", "rbnlan", "updatehost", "echohost",
                                                "domains", "updatelog"}));
    EXPECT_EQ(hosts, (std::vector<std::string>{"account", "password", "hostname", "domain", "ip", "lasttry", "message",
                                               "updated"}));
    // The constants are the table's.
    EXPECT_STREQ(settings::config::FrmWidth.name, "frmwidth");
    // The constants carry typed defaults, here a number and a flag, whereas the table rows give
    // theirs as text.
    EXPECT_EQ(settings::config::FrmWidth.dflt, 462);
    EXPECT_EQ(settings::config::RbnModem.dflt, true);
    EXPECT_STREQ(settings::config::UpdateHost.dflt, settings::kDefaultServiceHost);
    EXPECT_STREQ(settings::host::Ip.dflt, "127.0.0.1");
}

}  // namespace
