// The program's own files in a folder whose name the ANSI code page cannot spell, and in one
// deeper than MAX_PATH: the settings, the update log and its rotation, the Run value, View Update
// Log, and the error box and log line that name the settings file.
#include "AppFixture.h"

#include "TempFolder.h"
#include "app/StartWithWindows.h"
#include "app/UpdateLog.h"
#include "platform/ProgramFile.h"
#include "platform/WideText.h"
#include "platform/ui/PopupMenu.h"

#include <string>
#include <vector>

using orbu::test::HttpReply;
using orbu::test::NamesWithQuestionMarks;
using orbu::test::FileText;
using orbu::test::ScriptedServer;
using orbu::test::Step;
using orbu::test::FolderName;
using orbu::test::TempFolder;
using orbu::test::WriteBytes;

namespace {

const char kAlpha[] = "alpha.dyn.example";

using FoldersTest = AppTest;

TEST_F(FoldersTest, TheProgramsFilesLiveBesideItInAFolderOfAnyName) {
    for (bool deep : {false, true}) {
        SCOPED_TRACE(deep ? "deeper than MAX_PATH" : "a foreign name");
        TempFolder folder(FolderName::Foreign, deep);
        const std::wstring exe = folder.File(L"ORBU.exe");
        const std::wstring ini = folder.File(L"ORBU.INI");
        const std::wstring log = folder.File(L"ORBU.log");
        SetProgramFileForTest(exe);
        opened.clear();
        EXPECT_EQ(TUpdateLog::FileName(), log);
        EXPECT_EQ(RunCommand(), L"\"" + exe + L"\"");

        ScriptedServer server({Step::Reply(HttpReply(200, Page("1015")))});
        ASSERT_NO_THROW(WriteBytes(ini, "[config]\r\nupdatehost=" + server.HostPort() + "\r\nechohost=127.0.0.1:" +
                                           std::to_string(orbu::test::RefusingPort()) +
                                           "\r\nrbnmodem=0\r\nrbncabledsl=1\r\n[alpha.dyn.example]\r\naccount=acct\r\n"
                                           "password=secret\r\nhostname=alpha\r\ndomain=dyn.example\r\n"));
        boxes.clear();
        Start();
        // The host loaded and its exchange recorded beside the program, and the log line with it.
        ASSERT_EQ(server.RequestCount(), 1u);
        ASSERT_EQ(Rows().size(), 1u);
        EXPECT_EQ(Rows()[0].status, "Updated");
        const std::string recorded = FileText(ini);
        EXPECT_NE(recorded.find("ip=10.0.0.1\r\n"), std::string::npos) << recorded;
        EXPECT_NE(recorded.find("updated=1\r\n"), std::string::npos) << recorded;
        frmORBU->mnuTray->Click(TfrmORBU::kMenuViewLog);   // the log is written before it is opened
        EXPECT_EQ(opened, std::vector<std::wstring>{log});
        opened.clear();
        EXPECT_NE(FileText(log).find("update alpha.dyn.example address=10.0.0.1 reply=\"1015\""), std::string::npos)
            << FileText(log);

        // Start With Windows names this copy in its folder, and counts it again.
        ASSERT_EQ(RunValue(), L"<absent>");
        frmORBU->mnuTray->Click(TfrmORBU::kMenuStartWithWindows);
        EXPECT_EQ(RunValue(), L"\"" + exe + L"\"");
        EXPECT_TRUE(StartsWithWindows());
        frmORBU->mnuTray->Click(TfrmORBU::kMenuStartWithWindows);
        EXPECT_EQ(RunValue(), L"<absent>");

        // A record that cannot be written: the box names the file whole; the log line spells
        // what its code page cannot hold by code points, never with a "?".
        server.Add(Step::Reply(HttpReply(200, Page("1015"))));
        now += 0.01;   // a new last try to record
        const HANDLE held = CreateFileW(LongPathForm(ini).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        frmORBU->mnuTray->Click(TfrmORBU::kMenuUpdateAll);
        CloseHandle(held);
        ASSERT_EQ(boxes.size(), 1u);
        const std::string error = "Unable to write to " + Utf8FromWide(ini);
        EXPECT_EQ(boxes[0].text, error);
        frmORBU->mnuTray->Click(TfrmORBU::kMenuViewLog);
        const std::string lines = FileText(log);
        const std::string logged = "settings not written: \"" + AnsiForFile(error) + " (error ";
        EXPECT_NE(lines.find(logged), std::string::npos) << lines;
        EXPECT_NE(logged.find("\\u{65E5}\\u{672C}-\\u{1F600}"), std::string::npos) << logged;
        EXPECT_EQ(lines.find('?'), std::string::npos) << lines;
        EXPECT_EQ(recorded, FileText(ini));
        Stop();

        // At 1 MiB the log goes to ORBU.log.1 beside it.
        const std::string full(TUpdateLog::kRotateBytes, 'x');
        ASSERT_NO_THROW(WriteBytes(log, full));
        {
            TUpdateLog rotating;
            EXPECT_TRUE(rotating.Write("after the rotation"));
        }
        EXPECT_EQ(FileText(log + L".1"), full);
        EXPECT_NE(FileText(log).find("after the rotation\r\n"), std::string::npos);

        EXPECT_EQ(folder.Names(), (std::vector<std::wstring>{L"ORBU.INI", L"ORBU.log", L"ORBU.log.1"}));
        EXPECT_EQ(NamesWithQuestionMarks(folder.Path()), std::vector<std::wstring>{});
        SetProgramFileForTest(WideFromAnsi(dir + "\\ORBU.exe"));
    }
}

}  // namespace
