#include "settings/IniFiles.h"

#include "SettingsFileTest.h"
#include "TempFolder.h"
#include "core/Exception.h"
#include "core/ValueText.h"
#include "platform/SystemError.h"
#include "platform/WideText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace orbu::test;

namespace {

// One write as a change of its own.
void WriteOne(TIniFile& ini, const std::string& section, const std::string& key, const std::string& value)
{
    TIniFile::TChange c = ini.Change();
    c.WriteString(section, key, value);
    c.Commit();
}

using IniFileTest = SettingsFileTest;

TEST_F(IniFileTest, TypedReadsAndTheirDefaults)
{
    OverrideSettingsDecimalSeparator('.');
    TIniFile ini = Prepared(
        "[h]\r\n"
        "text=hello world\r\n"
        "empty=\r\n"
        "padded=   inner  blanks   \r\n"
        "quoted=\"  kept  \"\r\n"
        "single='x'\r\n"
        "dec=-42\r\n"
        "dollar=$1F\r\n"
        "x=x10\r\n"
        "hex=0x7FFFFFFF\r\n"
        "big=2147483648\r\n"
        "small=-2147483649\r\n"
        "word=true\r\n"
        "two=2\r\n"
        "hexone=0x1\r\n"
        "zero=0\r\n"
        "stamp=45123.25\r\n"
        "comma=45123,25\r\n"
        "whole=45123\r\n"
        "junk=12abc\r\n");

    struct StringCase {
        const char* key;
        const char* dflt;
        const char* expected;
    };
    const StringCase strings[] = {
        {"text", "d", "hello world"},
        {"empty", "d", ""},  // present but empty: not the default
        {"missing", "d", "d"},
        {"padded", "d", "inner  blanks"},
        {"quoted", "d", "  kept  "},
        {"single", "d", "x"},
        {"TEXT", "d", "hello world"},  // key names without case
    };
    for (const auto& c : strings) EXPECT_EQ(ini.ReadString("h", c.key, c.dflt), c.expected) << c.key;
    EXPECT_EQ(ini.ReadString("nosuchsection", "text", "none"), "none");

    struct IntegerCase {
        const char* key;
        int32_t expected;
    };
    const IntegerCase integers[] = {
        {"dec", -42}, {"dollar", 31}, {"x", 16}, {"hex", 2147483647},
        {"big", 7},   {"small", 7},   {"empty", 7}, {"missing", 7}, {"word", 7}, {"junk", 7}, {"stamp", 7},
    };
    for (const auto& c : integers) EXPECT_EQ(ini.ReadInteger("h", c.key, 7), c.expected) << c.key;

    struct FlagCase {
        const char* key;
        bool dflt;
        bool expected;
    };
    const FlagCase flags[] = {
        {"word", false, false}, {"word", true, true}, {"two", false, true}, {"hexone", false, true},
        {"zero", true, false},  {"missing", true, true}, {"empty", true, true}, {"big", false, false},
    };
    for (const auto& c : flags) EXPECT_EQ(ini.ReadBool("h", c.key, c.dflt), c.expected) << c.key << " " << c.dflt;

    struct StampCase {
        const char* key;
        char sep;
        double expected;
    };
    const StampCase stamps[] = {
        {"stamp", '.', 45123.25}, {"comma", '.', 0.0},   {"stamp", ',', 0.0}, {"comma", ',', 45123.25},
        {"whole", ',', 45123.0},  {"missing", '.', 0.0}, {"empty", '.', 0.0}, {"junk", '.', 0.0},
    };
    for (const auto& c : stamps) {
        OverrideSettingsDecimalSeparator(c.sep);
        EXPECT_EQ(ini.ReadDateTime("h", c.key, 0.0), c.expected) << c.key << " under " << c.sep;
    }
}

TEST_F(IniFileTest, WritesReadBackInTheirTextForms)
{
    OverrideSettingsDecimalSeparator(',');
    TIniFile ini(WideFromAnsi(path));
    // Each write a change of its own.
    const auto one = [&](auto write) {
        TIniFile::TChange c = ini.Change();
        write(c);
        c.Commit();
    };
    one([](TIniFile::TChange& c) { c.WriteString("host.example", "account", "joe"); });
    one([](TIniFile::TChange& c) { c.WriteInteger("config", "frmwidth", -462); });
    one([](TIniFile::TChange& c) { c.WriteBool("config", "rbnmodem", true); });
    one([](TIniFile::TChange& c) { c.WriteBool("config", "rbnlan", false); });
    one([](TIniFile::TChange& c) { c.WriteDateTime("host.example", "lasttry", 45123.25); });
    one([](TIniFile::TChange& c) { c.WriteString("host.example", "account", "ann"); });  // replaced in place

    EXPECT_EQ(ReadBytes(path),
              "[host.example]\r\naccount=ann\r\nlasttry=45123,25\r\n"
              "[config]\r\nfrmwidth=-462\r\nrbnmodem=1\r\nrbnlan=0\r\n");
    EXPECT_EQ(ini.ReadInteger("config", "frmwidth", 0), -462);
    EXPECT_TRUE(ini.ReadBool("config", "rbnmodem", false));
    EXPECT_FALSE(ini.ReadBool("config", "rbnlan", true));
    EXPECT_EQ(ini.ReadDateTime("host.example", "lasttry", 0), 45123.25);
    OverrideSettingsDecimalSeparator('.');
    EXPECT_EQ(ini.ReadDateTime("host.example", "lasttry", 0), 0.0);
}

TEST_F(IniFileTest, SectionsMatchWithoutCaseAndListInFileOrder)
{
    TIniFile ini = Prepared("[Zeta]\r\nk=1\r\n[Config]\r\nk=2\r\n[alpha]\r\n[CONFIG]\r\nk=3\r\n[mid.example]\r\n");
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Zeta", "Config", "alpha", "CONFIG", "mid.example"}));
    EXPECT_EQ(ini.ReadString("config", "k", ""), "2");  // the first of the equal names
    EXPECT_EQ(ini.ReadString("ZETA", "k", ""), "1");
    EXPECT_TRUE(ini.SectionExists("cOnFiG"));
    EXPECT_TRUE(ini.SectionExists("ALPHA"));
    EXPECT_FALSE(ini.SectionExists("alph"));

    // A write under another case changes the stored entry, whose name keeps its case.
    WriteOne(ini, "zeta", "K", "9");
    EXPECT_EQ(ReadBytes(path).find("[zeta]"), std::string::npos);
    EXPECT_EQ(ini.ReadString("Zeta", "k", ""), "9");
    EXPECT_EQ(ini.ReadSections().front(), "Zeta");

    // A new section goes to the end.
    WriteOne(ini, "new.example", "ip", "10.0.0.1");
    EXPECT_EQ(ini.ReadSections().back(), "new.example");

    EXPECT_TRUE(TIniFile(folder.File(L"missing.ini")).ReadSections().empty());
}

TEST_F(IniFileTest, ListsOfManySectionNamesAreReadWhole)
{
    // Names of varying length, so that some name straddles every buffer size the reader tries.
    std::vector<std::string> names;
    std::string content;
    size_t bytes = 0;
    for (int i = 0; bytes < 3 * 16384 + 100; ++i) {
        std::string name = "host" + std::to_string(i) + std::string(static_cast<size_t>(i % 23), 'x') + ".example";
        names.push_back(name);
        content += "[" + name + "]\r\nupdated=1\r\n";
        bytes += name.size() + 1;
    }
    TIniFile ini = Prepared(content);
    EXPECT_EQ(ini.ReadSections(), names);
}

TEST_F(IniFileTest, LongValuesAreReadWhole)
{
    TIniFile ini(WideFromAnsi(path));
    for (size_t length : {2046u, 2047u, 2048u, 4093u, 4094u, 4095u, 4096u, 8190u, 32766u}) {
        std::string value;
        for (size_t i = 0; i < length; ++i) value += static_cast<char>('a' + i % 26);
        SCOPED_TRACE(length);
        ASSERT_NO_THROW(WriteOne(ini, "h", "password", value));
        EXPECT_EQ(ini.ReadString("h", "password", "none"), value) << length;
    }
}

TEST_F(IniFileTest, OutsideChangesAreSeenAtTheNextRead)
{
    TIniFile ini = Prepared("[h]\r\nip=10.0.0.1\r\n");
    EXPECT_EQ(ini.ReadString("h", "ip", ""), "10.0.0.1");

    // Same size and the old write time, so that nothing but the content tells the change.
    FILETIME written;
    {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        GetFileTime(h, nullptr, nullptr, &written);
        CloseHandle(h);
    }
    WriteBytes(path, "[h]\r\nip=10.0.0.2\r\n");
    {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        SetFileTime(h, nullptr, nullptr, &written);
        CloseHandle(h);
    }
    EXPECT_EQ(ini.ReadString("h", "ip", ""), "10.0.0.2");

    WriteOne(ini, "h", "ip", "10.0.0.3");
    EXPECT_EQ(ini.ReadString("h", "ip", ""), "10.0.0.3");
    EXPECT_EQ(TIniFile(WideFromAnsi(path)).ReadString("h", "ip", ""), "10.0.0.3");

    WriteBytes(path, "[other]\r\n");
    EXPECT_EQ(ini.ReadString("h", "ip", "127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{"other"});

    DeleteFileA(path.c_str());
    EXPECT_TRUE(ini.ReadSections().empty());
    WriteOne(ini, "h", "ip", "10.0.0.4");  // the first write creates the file
    EXPECT_EQ(ReadBytes(path), "[h]\r\nip=10.0.0.4\r\n");
}

TEST_F(IniFileTest, EraseSectionRemovesHeaderAndKeysOnly)
{
    TIniFile ini = Prepared("[config]\r\nfrmwidth=500\r\n[a.example]\r\naccount=x\r\nip=1\r\n[b.example]\r\nip=2\r\n");
    ini.EraseSection("A.EXAMPLE");
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"config", "b.example"}));
    EXPECT_EQ(ini.ReadString("a.example", "account", "none"), "none");
    EXPECT_EQ(ini.ReadString("b.example", "ip", ""), "2");
    EXPECT_EQ(ini.ReadInteger("config", "frmwidth", 0), 500);

    const std::string before = ReadBytes(path);
    ini.EraseSection("never.example");
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(folder.Names(), std::vector<std::wstring>{L"ORBU.INI"});
}

// Every way a write can be refused: the message names the full path, the file keeps every byte,
// and no temporary copy is left behind.
TEST_F(IniFileTest, RefusedWritesLeaveTheFileAsItWas)
{
    const std::string original = "[config]\r\nfrmwidth=500\r\n[a.example]\r\npassword=dpapi:AAAA\r\nip=10.0.0.1\r\n";
    struct Case {
        const char* what;
        DWORD share;  // how another program holds the file, or ~0 for not at all
        bool erase;
        std::string value;
        DWORD cause;  // the error code of the system call that failed; 0 for a refused value
    };
    const Case cases[] = {
        {"held without sharing: the copy is refused", 0, false, "10.0.0.2", ERROR_SHARING_VIOLATION},
        {"held without sharing: erase", 0, true, "", ERROR_SHARING_VIOLATION},
        {"held for reading only: the replace is refused", FILE_SHARE_READ, false, "10.0.0.2", ERROR_ACCESS_DENIED},
        {"held for reading only: erase", FILE_SHARE_READ, true, "", ERROR_ACCESS_DENIED},
        {"a value with a line break", ~0u, false, "10.0.0.2\r\n[evil]\r\nupdated=1", 0},
        {"a value with a line feed", ~0u, false, "x\nupdated=1", 0},
        // Wine drops a value this long and still reports success; only the check notices.
        {"a value the profile functions cannot hold", ~0u, false, std::string(40000, 'v'), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TIniFile ini = Prepared(original);
        {
            HeldFile held(path, c.share == ~0u ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : c.share);
            ASSERT_TRUE(held.IsOpen());
            if (c.share == ~0u) held.Close();
            try {
                if (c.erase)
                    ini.EraseSection("a.example");
                else
                    WriteOne(ini, "a.example", "ip", c.value);
                ADD_FAILURE() << "no exception";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), "Unable to write to " + path);
                // A file another program holds fails a system call, whose cause comes along; a
                // refused value has none.
                EXPECT_EQ(e.ErrorCode(), c.cause) << e.Details();
                EXPECT_EQ(e.CauseText(), c.cause ? SystemErrorText(c.cause) : "");
                // Told apart by type: every one a failed write, the refused value one of its own.
                EXPECT_NE(dynamic_cast<const ESettingsWriteFailed*>(&e), nullptr);
                EXPECT_EQ(dynamic_cast<const ESettingsValueRefused*>(&e) != nullptr, c.cause == 0) << e.Details();
            }
        }
        EXPECT_EQ(ReadBytes(path), original);
        EXPECT_EQ(folder.Names(), std::vector<std::wstring>{L"ORBU.INI"});
        EXPECT_EQ(ini.ReadString("a.example", "ip", ""), "10.0.0.1");
    }
}

// Each value or name the file cannot hold is refused with its own reason, which names where it
// was to go and never the value (it may be a password); the box's text stays the failed write's.
TEST_F(IniFileTest, RefusedValuesSayWhatWasRefused)
{
    const std::string original = "[h]\r\nip=1\r\n";
    struct Case {
        std::string section, key, value;
        std::string reason;
    };
    const std::string secret = "s3cret";
    const Case cases[] = {
        {"", "ip", "v", "an empty section name"},
        {"h\r\n[x]", "ip", "v", "a section name with a line break or a zero byte"},
        {"h", "", secret, "an empty key name in h"},
        {"h", "i\np", secret, "a key name with a line break or a zero byte in [h] "},
        {"h", "ip", secret + "\r\nupdated=1", "a value with a line break or a zero byte for [h] ip"},
        {"h", "ip", std::string("s3cret\0x", 8), "a value with a line break or a zero byte for [h] ip"},
        {"h", "ip", std::string(32768, 's'), "a value of 32768 bytes, over 32767, for [h] ip"},
        {"h", "pass=word", secret, "[h] pass=word would not read back as written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        TIniFile ini = Prepared(original);
        auto change = ini.Change();
        change.WriteString(c.section, c.key, c.value);
        try {
            change.Commit();
            ADD_FAILURE() << "not refused";
        } catch (const ESettingsValueRefused& e) {
            EXPECT_EQ(e.Message(), "Unable to write to " + path);
            EXPECT_FALSE(e.HasCause());
            EXPECT_EQ(e.Reason(), c.reason);
            EXPECT_EQ(e.Details(), "Unable to write to " + path + " (" + c.reason + ")");
            EXPECT_EQ(e.Details().find(secret), std::string::npos);
        }
        EXPECT_EQ(ReadBytes(path), original);
    }
    // A value that fits is not refused: the limit is exact.
    TIniFile ini = Prepared(original);
    auto change = ini.Change();
    change.WriteString("h", "ip", std::string(32767, 's'));
    EXPECT_NO_THROW(change.Commit());
}

// A file that is there but is no settings file the program can keep says why.
TEST_F(IniFileTest, AnUnreadableFileSaysWhy)
{
    struct Case {
        const char* name;
        bool folder;
        std::string bytes;
        std::string reason;
    };
    const Case cases[] = {
        // Little-endian UTF-16 with its mark is read (AUnicodeFileIsWrittenBackInUnicode).
        {"UTF-16 big-endian", false, std::string("\xFE\xFF\0[\0h\0]", 8), "big-endian UTF-16 text"},
        {"a folder", true, "", "a folder of that name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = folder.File(std::string(c.name) + ".INI");
        if (c.folder)
            ASSERT_TRUE(CreateDirectoryA(name.c_str(), nullptr));
        else
            WriteBytes(name, c.bytes);
        TIniFile ini(WideFromAnsi(name));
        ASSERT_TRUE(ini.Unreadable());
        EXPECT_EQ(ini.ReadFailure().Message(), "Unable to read " + name);
        EXPECT_EQ(ini.ReadFailure().Reason(), c.reason);
        try {
            WriteOne(ini, "h", "k", "v");
            ADD_FAILURE() << "written over";
        } catch (const ESettingsWriteFailed& e) {
            EXPECT_EQ(e.Reason(), "the file cannot be read: " + c.reason);
        }
        if (c.folder) RemoveDirectoryA(name.c_str());
    }
}

TEST_F(IniFileTest, AWriteIntoAMissingFolderFails)
{
    const std::string missing = folder.File("no such folder\\ORBU.INI");
    TIniFile ini(WideFromAnsi(missing));
    EXPECT_EQ(ini.ReadString("config", "frmwidth", "d"), "d");
    try {
        WriteOne(ini, "config", "frmwidth", "1");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + missing);
        EXPECT_EQ(e.ErrorCode(), static_cast<unsigned long>(ERROR_PATH_NOT_FOUND)) << e.Details();
        EXPECT_FALSE(e.CauseText().empty());
    }
    EXPECT_TRUE(folder.Names().empty());
}

TEST_F(IniFileTest, FileNameIsTheFullPath)
{
    char cwd[MAX_PATH + 1] = {};
    GetCurrentDirectoryA(sizeof cwd, cwd);
    SetCurrentDirectoryA(folder.AnsiPath().c_str());
    TIniFile ini(L"relative.ini");
    SetCurrentDirectoryA(cwd);
    EXPECT_EQ(ini.FileName(), folder.File(L"relative.ini"));
    WriteOne(ini, "s", "k", "v");
    EXPECT_TRUE(FileExists(folder.File("relative.ini")));
}

// One change is one replacement: everything lands, or (on any failure, a refused value in it
// included) nothing does and the file keeps every byte.
TEST_F(IniFileTest, AChangeLandsWholeOrNotAtAll)
{
    const std::string original = "; mine\r\n[a.example]\r\nip=10.0.0.1\r\nupdated=0\r\n";
    struct Case {
        const char* what;
        DWORD share;  // how another program holds the file during the commit, ~0u for not at all
        std::string message;
        bool lands;
    };
    const Case cases[] = {
        {"free", ~0u, "Host Now Points To 10.0.0.2", true},
        {"held for reading only", FILE_SHARE_READ, "Host Now Points To 10.0.0.2", false},
        {"the last value refused", ~0u, "two\r\nlines", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TIniFile ini = Prepared(original);
        TIniFile::TChange change = ini.Change();
        change.Write("a.example", settings::host::Ip, "10.0.0.2");
        change.Write("a.example", settings::host::LastTry, 46000.5);
        change.Write("new.example", settings::host::Account, "joe");
        change.Write("a.example", settings::host::Message, c.message);
        HeldFile held(path, c.share == ~0u ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : c.share);
        if (c.share == ~0u) held.Close();
        if (c.lands) {
            change.Commit();
            EXPECT_EQ(ReadBytes(path), "; mine\r\n[a.example]\r\nip=10.0.0.2\r\nupdated=0\r\nlasttry=" +
                                           FormatTimeStamp(46000.5, SettingsDecimalSeparator()) + "\r\nmessage=" +
                                           c.message + "\r\n[new.example]\r\naccount=joe\r\n");
        } else {
            EXPECT_THROW(change.Commit(), Exception);
            held.Close();
            EXPECT_EQ(ReadBytes(path), original);
            EXPECT_EQ(ini.ReadString("a.example", "ip", ""), "10.0.0.1");
            EXPECT_FALSE(ini.SectionExists("new.example"));
        }
        EXPECT_EQ(folder.Names(), std::vector<std::wstring>{L"ORBU.INI"});
        change.Commit();  // emptied by the first commit: lands nothing, fails nothing
    }
}

// Another program that reads the file at the moment of a replacement (an editor, a backup tool,
// the profile functions of a tool) holds it for a moment only: the record still lands.
TEST_F(IniFileTest, AReaderThatHoldsTheFileForAMomentDoesNotFailTheWrite)
{
    TIniFile ini = Prepared("[a.example]\r\nip=10.0.0.1\r\n");
    TIniFile::TChange change = ini.Change();
    change.Write("a.example", settings::host::Ip, "10.0.0.2");
    // Open as the profile functions open a file: reading and writing shared, deleting not.
    HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // It lets go once the replacement has been refused at least once.
    std::thread letGo([reader] {
        Sleep(30);
        CloseHandle(reader);
    });
    EXPECT_NO_THROW(change.Commit());
    letGo.join();
    EXPECT_EQ(ReadBytes(path), "[a.example]\r\nip=10.0.0.2\r\n");
    EXPECT_EQ(folder.Names(), std::vector<std::wstring>{L"ORBU.INI"});
}

// The file is opened only when it changed: reads of an unchanged file and the program's own
// writes parse nothing again.
TEST_F(IniFileTest, AnUnchangedFileIsParsedOnce)
{
    TIniFile ini = Prepared("[h]\r\nip=10.0.0.1\r\n");
    for (int i = 0; i < 50; ++i) EXPECT_EQ(ini.ReadString("h", "ip", ""), "10.0.0.1");
    EXPECT_EQ(ini.LoadCount(), 1u);
    WriteOne(ini, "h", "ip", "10.0.0.2");
    EXPECT_EQ(ini.ReadString("h", "ip", ""), "10.0.0.2");
    EXPECT_EQ(ini.LoadCount(), 1u);
    WriteBytes(path, "[h]\r\nip=10.0.0.3\r\n");
    EXPECT_EQ(ini.ReadString("h", "ip", ""), "10.0.0.3");
    EXPECT_EQ(ini.LoadCount(), 2u);
}

// Reads inside a shared look see the file as the first of them saw it, until the caller is about
// to wait (LookAgain) or the sharing ends; a commit always looks, so it never writes over an
// outside change.
TEST_F(IniFileTest, SharedLooksSeeChangesAfterAWait)
{
    TIniFile ini = Prepared("[h]\r\nip=1\r\n");
    ini.BeginSharedLook();
    EXPECT_EQ(ini.ReadString("h", "ip", ""), "1");
    WriteBytes(path, "[h]\r\nip=22\r\n");
    EXPECT_EQ(ini.ReadString("h", "ip", ""), "1");  // the same walk: the same look
    ini.LookAgain();
    EXPECT_EQ(ini.ReadString("h", "ip", ""), "22");
    WriteBytes(path, "[h]\r\nip=333\r\nother=x\r\n");
    WriteOne(ini, "h", "lasttry", "5");
    EXPECT_EQ(ReadBytes(path), "[h]\r\nip=333\r\nother=x\r\nlasttry=5\r\n");
    ini.EndSharedLook();
    ini.EndSharedLook();  // unmatched: nothing
    WriteBytes(path, "[h]\r\nip=4444\r\n");
    EXPECT_EQ(ini.ReadString("h", "ip", ""), "4444");
}

// A file that exists but cannot be read (held by a program that shares no reading) reads as what
// was last read, says so, and is never written over, though replacing it would succeed.
TEST_F(IniFileTest, AFileThatCannotBeReadIsNeverWrittenOver)
{
    const std::string original = "[config]\r\nrbnlan=1\r\n";
    const std::string added = "rbncabledsl=1\r\n";
    for (bool readBefore : {false, true}) {
        SCOPED_TRACE(readBefore ? "read before, changed while held" : "never read");
        TIniFile ini = Prepared(original);
        if (readBefore) {
            EXPECT_TRUE(ini.ReadBool("config", "rbnlan", false));
        }
        {
            HeldFile held(path, FILE_SHARE_WRITE | FILE_SHARE_DELETE);
            ASSERT_TRUE(held.IsOpen());
            if (readBefore) {
                ASSERT_TRUE(held.Append(added));
            }
            EXPECT_EQ(ini.ReadBool("config", "rbnlan", false), readBefore);  // what was last read
            EXPECT_FALSE(ini.ReadBool("config", "rbncabledsl", false));
            EXPECT_TRUE(ini.Unreadable());
            // The read's failure, with the system's cause, as the error to report.
            const ESettingsUnreadable unreadable = ini.ReadFailure();
            EXPECT_EQ(unreadable.Message(), "Unable to read " + path);
            EXPECT_EQ(unreadable.ErrorCode(), static_cast<unsigned long>(ERROR_SHARING_VIOLATION)) << unreadable.Details();
            EXPECT_EQ(unreadable.Details(), "Unable to read " + path + " (error 32: " + SystemErrorText(32) + ")");
            try {
                WriteOne(ini, "config", "rbnmodem", "1");
                ADD_FAILURE() << "written over a file that could not be read";
            } catch (const ESettingsValueRefused& e) {
                ADD_FAILURE() << "a refused value: " << e.Details();
            } catch (const ESettingsWriteFailed& e) {
                EXPECT_EQ(e.Message(), "Unable to write to " + path);
                EXPECT_EQ(e.ErrorCode(), static_cast<unsigned long>(ERROR_SHARING_VIOLATION)) << e.Details();
                EXPECT_EQ(e.Reason(), "the file cannot be read");
            }
        }
        EXPECT_EQ(ReadBytes(path), readBefore ? original + added : original);
        EXPECT_FALSE(ini.Unreadable());
        EXPECT_TRUE(ini.ReadBool("config", "rbnlan", false));
        EXPECT_EQ(ini.ReadBool("config", "rbncabledsl", false), readBefore);
        EXPECT_EQ(folder.Names(), std::vector<std::wstring>{L"ORBU.INI"});
    }
}

// A file that cannot be written, read before: the first failed write throws and lands nothing;
// the later ones keep their change in memory, where reads see it, until a write works again.
TEST_F(IniFileTest, WritesThatKeepFailingAreKeptAndLandLater)
{
    const std::string original = "[config]\r\nrbnlan=1\r\n[a.example]\r\nip=10.0.0.1\r\n[b.example]\r\nip=10.0.0.9\r\n";
    struct Case {
        const char* what;
        DWORD share;          // how another program holds the file
        bool outsideEdit;     // it appends a line meanwhile, which must survive
        bool landByCommit;    // the kept changes land with the next commit, else WritePending
    };
    const Case cases[] = {
        {"held for reading only, landed by WritePending", FILE_SHARE_READ, true, false},
        {"held for reading only, landed by the next commit", FILE_SHARE_READ, false, true},
        {"held without read sharing, landed by WritePending", FILE_SHARE_WRITE | FILE_SHARE_DELETE, true, false},
        {"held without any sharing, landed by the next commit", 0, false, true},
    };
    const std::string appended = "[outside]\r\nk=1\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TIniFile ini = Prepared(original);
        ASSERT_EQ(ini.ReadString("a.example", "ip", ""), "10.0.0.1");
        std::string expected = original;
        {
            HeldFile held(path, c.share);
            ASSERT_TRUE(held.IsOpen());
            if (c.outsideEdit) {
                ASSERT_TRUE(held.Append(appended));
                expected += appended;
            }
            // The first: the error, and nothing of it anywhere.
            EXPECT_THROW(WriteOne(ini, "a.example", "ip", "10.0.0.2"), Exception);
            EXPECT_TRUE(ini.WriteFailing());
            EXPECT_FALSE(ini.HasPending());
            EXPECT_EQ(ini.ReadString("a.example", "ip", ""), "10.0.0.1");
            // The next ones: no error, kept, and read back.
            TIniFile::TChange change = ini.Change();
            change.WriteString("a.example", "ip", "10.0.0.3");
            change.WriteString("a.example", "updated", "1");
            EXPECT_NO_THROW(change.Commit());
            EXPECT_NO_THROW(ini.EraseSection("b.example"));
            EXPECT_TRUE(ini.HasPending());
            EXPECT_EQ(ini.ReadString("a.example", "ip", ""), "10.0.0.3");
            EXPECT_FALSE(ini.SectionExists("b.example"));
            // A refused value is refused as ever, and not kept.
            EXPECT_THROW(WriteOne(ini, "a.example", "message", "x\r\n[evil]"), Exception);
            EXPECT_EQ(ini.ReadString("a.example", "message", "none"), "none");
            EXPECT_FALSE(ini.WritePending());
        }
        // Released: nothing has landed yet.
        EXPECT_EQ(ReadBytes(path), expected);
        if (c.landByCommit) {
            WriteOne(ini, "config", "frmwidth", "500");
        } else {
            EXPECT_TRUE(ini.WritePending());
        }
        EXPECT_FALSE(ini.HasPending());
        EXPECT_FALSE(ini.WriteFailing());
        const std::string landed = c.outsideEdit
            ? "[config]\r\nrbnlan=1\r\n[a.example]\r\nip=10.0.0.3\r\nupdated=1\r\n" + appended
            : c.landByCommit ? "[config]\r\nrbnlan=1\r\nfrmwidth=500\r\n[a.example]\r\nip=10.0.0.3\r\nupdated=1\r\n"
                             : "[config]\r\nrbnlan=1\r\n[a.example]\r\nip=10.0.0.3\r\nupdated=1\r\n";
        EXPECT_EQ(ReadBytes(path), landed);
        EXPECT_EQ(folder.Names(), std::vector<std::wstring>{L"ORBU.INI"});
        // Writing works again: the next failure is a first one again.
        HeldFile again(path, FILE_SHARE_READ);
        EXPECT_THROW(WriteOne(ini, "a.example", "ip", "10.0.0.4"), Exception);
        EXPECT_FALSE(ini.HasPending());
    }
}

// A file never read is never written over: every write throws, and nothing is kept for later.
TEST_F(IniFileTest, AFileNeverReadKeepsNoChange)
{
    const std::string original = "[config]\r\nrbnlan=1\r\n";
    TIniFile ini = Prepared(original);
    {
        HeldFile held(path, FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        ASSERT_TRUE(held.IsOpen());
        EXPECT_TRUE(ini.Unreadable());
        EXPECT_FALSE(ini.EverRead());
        for (int i = 0; i < 3; ++i) {
            EXPECT_THROW(WriteOne(ini, "config", "rbnmodem", std::to_string(i)), Exception);
            EXPECT_FALSE(ini.HasPending());
        }
    }
    EXPECT_FALSE(ini.WritePending() && ini.HasPending());
    EXPECT_EQ(ReadBytes(path), original);
    EXPECT_EQ(ini.ReadString("config", "rbnmodem", "none"), "none");
    EXPECT_TRUE(ini.EverRead());
}

// A "Unicode" file stays one: written back in UTF-16 LE with its mark, a changed value through
// the ANSI code page, every line the program did not change with its own characters.
TEST_F(IniFileTest, AUnicodeFileIsWrittenBackInUnicode)
{
    const std::wstring original = L"; \u65E5\u672C\u8A9E \U0001F600 note\r\n[config]\r\nrbnmodem=0\r\nrbnlan=1\r\n"
                                  L"; \u4E2D\u6587 note\r\n[h.example]\r\nmessage=caf\u00E9\r\nip=10.0.0.1\r\n";
    TIniFile ini = Prepared(Utf16Bytes(original));
    EXPECT_FALSE(ini.Unreadable());
    EXPECT_TRUE(ini.ReadBool("config", "rbnlan", false));
    EXPECT_EQ(ini.ReadString("h.example", "message", ""), "caf\xE9");
    TIniFile::TChange change = ini.Change();
    change.WriteString("h.example", "ip", "10.0.0.2");
    change.WriteString("h.example", "message", "Host \xE9\x80");
    change.WriteString("config", "frmwidth", "500");
    change.WriteString("new.example", "account", "a");
    change.Commit();
    const std::wstring expected = L"; \u65E5\u672C\u8A9E \U0001F600 note\r\n[config]\r\nrbnmodem=0\r\nrbnlan=1\r\n"
                                  L"frmwidth=500\r\n; \u4E2D\u6587 note\r\n[h.example]\r\nmessage=Host \u00E9\u20AC\r\n"
                                  L"ip=10.0.0.2\r\n[new.example]\r\naccount=a\r\n";
    EXPECT_EQ(ReadBytes(path), Utf16Bytes(expected));
    // The profile functions read what was written, and so does the unit after a fresh parse.
    char buf[256] = {};
    GetPrivateProfileStringA("h.example", "message", "", buf, sizeof buf, path.c_str());
    EXPECT_STREQ(buf, "Host \xE9\x80");
    const TIniFile again(WideFromAnsi(path));
    EXPECT_EQ(again.ReadString("h.example", "ip", ""), "10.0.0.2");
    EXPECT_EQ(again.ReadString("config", "frmwidth", ""), "500");
}

// Big-endian UTF-16 is no form the profile functions of Windows read: it is not read, and never
// written over.
TEST_F(IniFileTest, BigEndianUnicodeIsUnreadable)
{
    const std::string original("\xFE\xFF\0[\0s\0]\0\r\0\n\0k\0=\0v", 18);
    TIniFile ini = Prepared(original);
    EXPECT_TRUE(ini.Unreadable());
    EXPECT_THROW(WriteOne(ini, "s", "k", "w"), Exception);
    EXPECT_EQ(ReadBytes(path), original);
}

TEST_F(IniFileTest, LeftoversOfAKilledWriteAreRemoved)
{
    WriteBytes(path, "[h]\r\n");
    const std::string ours = path + kSettingsTempMark + std::to_string(GetCurrentProcessId()) + "-1.tmp";
    const std::string gone = path + kSettingsTempMark + "999999-3.tmp";
    const std::string foreign = folder.File("ORBU.INI.bak");
    for (const auto& f : {ours, gone, foreign}) WriteBytes(f, "[half");
    TIniFile(WideFromAnsi(path)).RemoveLeftovers();
    EXPECT_FALSE(FileExists(ours));
    EXPECT_FALSE(FileExists(gone));
    EXPECT_TRUE(FileExists(foreign));
    EXPECT_EQ(ReadBytes(path), "[h]\r\n");
}

// Writes take their temporary file under one name while it is free; a file left under that name
// (a write whose removal failed) is never written into or over: the next free name serves.
TEST_F(IniFileTest, ATemporaryFileLeftUnderItsNameIsNeverWrittenInto)
{
    WriteBytes(path, "[h]\r\n");
    const auto temp = [&](int n) {
        return path + kSettingsTempMark + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n) + ".tmp";
    };
    TIniFile ini(WideFromAnsi(path));
    WriteOne(ini, "h", "ip", "10.0.0.1");
    EXPECT_EQ(folder.Names(), std::vector<std::wstring>{L"ORBU.INI"});
    for (int n : {1, 2}) WriteBytes(temp(n), "[kept");
    WriteOne(ini, "h", "ip", "10.0.0.2");
    WriteOne(ini, "h", "ip", "10.0.0.3");
    EXPECT_EQ(ReadBytes(path), "[h]\r\nip=10.0.0.3\r\n");
    for (int n : {1, 2}) EXPECT_EQ(ReadBytes(temp(n)), "[kept") << n;
    for (int n : {1, 2}) DeleteFileA(temp(n).c_str());
    EXPECT_EQ(folder.Names(), std::vector<std::wstring>{L"ORBU.INI"});
}

// A writer killed at many moments of its writes leaves the old or the new file, whole, never a
// mix of two changes or a cut one; what it leaves beside the file goes at the next start.
TEST_F(IniFileTest, AKilledWriterLeavesAWholeFile)
{
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string writer = self;
    writer = writer.substr(0, writer.find_last_of('\\') + 1) + "settings_writer.exe";
    ASSERT_TRUE(FileExists(writer)) << writer;
    unsigned leftovers = 0, seen = 0;
    for (unsigned kill = 0; kill < 24; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        std::string command = "\"" + writer + "\" \"" + path + "\"";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION child{};
        ASSERT_TRUE(CreateProcessA(writer.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &child));
        // Once it writes, let it write for a while that differs from kill to kill.
        for (int i = 0; i < 1000 && !FileExists(path); ++i) Sleep(5);
        Sleep(3 * kill);
        TerminateProcess(child.hProcess, 9);
        WaitForSingleObject(child.hProcess, 10000);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);

        ASSERT_TRUE(FileExists(path));
        TIniFile ini(WideFromAnsi(path));
        const std::string n = ini.ReadString("record", "ip", "");
        ASSERT_FALSE(n.empty());
        seen = std::max(seen, static_cast<unsigned>(std::stoul(n)));
        const unsigned count = static_cast<unsigned>(std::stoul(n));
        EXPECT_EQ(ReadBytes(path), "[record]\r\nip=" + n + "\r\nlasttry=" + n + "\r\nmessage=" + n + "\r\nupdated=" +
                                       n + "\r\n[pad]\r\ndata=" +
                                       std::string(20000, static_cast<char>('a' + count % 26)) + "\r\n");

        leftovers += static_cast<unsigned>(folder.Names().size() - 1);
        ini.RemoveLeftovers();
        EXPECT_EQ(folder.Names(), std::vector<std::wstring>{L"ORBU.INI"});
        DeleteFileA(path.c_str());
    }
    // How many kills fell into a write, and how many changes the writer made at most.
    std::printf("%u of 24 kills left a temporary file; up to %u changes before a kill\n", leftovers, seen);
}

} // namespace
