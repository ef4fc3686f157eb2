// The settings file in a folder whose name the ANSI code page cannot spell, and in one deeper
// than MAX_PATH: found, read, replaced, cleaned up after and named in its error whole.
#include "settings/IniFiles.h"

#include "TempFolder.h"
#include "core/Exception.h"
#include "platform/ProgramFile.h"
#include "platform/WideText.h"
#include "platform/Win.h"
#include "settings/SettingsKeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orbu::test::kForeignName;
using orbu::test::NamesWithQuestionMarks;
using orbu::test::FileText;
using orbu::test::FolderName;
using orbu::test::TempFolder;
using orbu::test::WriteBytes;

TEST(SettingsFolders, TheFileIsNamedAfterTheProgramFile)
{
    struct Case {
        std::wstring program, settings;
    } cases[] = {
        {L"C:\\ORBU\\ORBU.exe", L"C:\\ORBU\\ORBU.INI"},
        {L"C:\\a.b\\prog", L"C:\\a.b\\prog.INI"},
        {L"C:\\" + kForeignName + L"\\Copy.Of.ORBU.EXE", L"C:\\" + kForeignName + L"\\Copy.Of.ORBU.INI"},
        {L"C:\\" + std::wstring(300, L'd') + L"\\ORBU.exe", L"C:\\" + std::wstring(300, L'd') + L"\\ORBU.INI"},
    };
    for (const Case& c : cases) {
        SetProgramFileForTest(c.program);
        EXPECT_EQ(settings::SettingsFileName(), c.settings);
    }
    SetProgramFileForTest(L"");
}

TEST(SettingsFolders, ReadWrittenAndCleanedUpInAnyFolder)
{
    for (bool deep : {false, true}) {
        SCOPED_TRACE(deep ? "deeper than MAX_PATH" : "a foreign name");
        TempFolder folder(FolderName::Foreign, deep);
        ASSERT_EQ(deep, folder.Path().size() > MAX_PATH);
        const std::wstring path = folder.File(L"ORBU.INI");
        const std::string original = "[config]\r\nrbnlan=1\r\n[h.example]\r\nip=10.0.0.1\r\n";
        ASSERT_NO_THROW(WriteBytes(path, original));
        // A killed run's temporary file goes; another file beside it stays.
        const std::wstring leftover = path + WideFromAnsi(kSettingsTempMark) + L"999999-1.tmp";
        ASSERT_NO_THROW(WriteBytes(leftover, "[half"));
        ASSERT_NO_THROW(WriteBytes(folder.File(L"ORBU.INI.bak"), "kept"));

        TIniFile ini(path);
        EXPECT_EQ(ini.FileName(), path);
        ini.RemoveLeftovers();
        EXPECT_EQ(folder.Names(), (std::vector<std::wstring>{L"ORBU.INI", L"ORBU.INI.bak"}));
        EXPECT_FALSE(ini.Unreadable());
        EXPECT_EQ(ini.ReadString("h.example", "ip", ""), "10.0.0.1");
        EXPECT_TRUE(ini.ReadBool("config", "rbnlan", false));

        TIniFile::TChange change = ini.Change();
        change.WriteString("h.example", "ip", "10.0.0.2");
        change.WriteString("h.example", "updated", "1");
        change.Commit();
        EXPECT_EQ(FileText(path), "[config]\r\nrbnlan=1\r\n[h.example]\r\nip=10.0.0.2\r\nupdated=1\r\n");
        EXPECT_EQ(folder.Names(), (std::vector<std::wstring>{L"ORBU.INI", L"ORBU.INI.bak"}));

        // An outside edit is seen at the next read.
        ASSERT_NO_THROW(WriteBytes(path, "[h.example]\r\nip=10.0.0.3\r\n\r\n"));
        EXPECT_EQ(ini.ReadString("h.example", "ip", ""), "10.0.0.3");

        // Held by another program: the error names the file whole, and the file stays as it was.
        const std::string before = FileText(path);
        const HANDLE held = CreateFileW(LongPathForm(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        try {
            ini.Change().Commit();   // nothing to do: nothing is tried
            TIniFile::TChange refused = ini.Change();
            refused.WriteString("h.example", "ip", "10.0.0.4");
            refused.Commit();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Unable to write to " + Utf8FromWide(path));
            EXPECT_NE(e.ErrorCode(), 0u) << e.Details();
        }
        CloseHandle(held);
        EXPECT_FALSE(ini.Unreadable());
        EXPECT_EQ(FileText(path), before);
        EXPECT_EQ(folder.Names(), (std::vector<std::wstring>{L"ORBU.INI", L"ORBU.INI.bak"}));
        EXPECT_EQ(NamesWithQuestionMarks(folder.Path()), std::vector<std::wstring>{});
    }
}

}  // namespace
