// The update log beside the program: its lines, its rotation, its switch, and that it never
// stands in the way of an update.
#include "AppFixture.h"

#include "app/StartWithWindows.h"
#include "core/ValueText.h"
#include "platform/SystemError.h"
#include "platform/ui/Clock.h"
#include "settings/IniFiles.h"
#include "platform/ui/PopupMenu.h"

#include <cstring>

#include <fstream>
#include <sstream>

namespace {

const char kAlpha[] = "alpha.dyn.example";
const char kBravo[] = "bravo.dyn.example";
const char kTime[] = "2026-12-22T08:40:05 ";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

class UpdateLogTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        now = EncodeTimeStamp(2026, 12, 22, 8, 40, 5, 0);
    }
    // The lines without their time, each of which must be the clock's.
    std::vector<std::string> Entries() {
        std::vector<std::string> entries;
        for (const std::string& line : Lines(LogText())) {
            EXPECT_EQ(line.rfind(kTime, 0), 0u) << line;
            entries.push_back(line.substr(std::strlen(kTime)));
        }
        return entries;
    }
    void WriteFile(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    // A log of size bytes with an older rotated copy beside it; returns the log's text.
    std::string FillLog(size_t size) {
        const std::string filled(size, 'x');
        WriteFile(logPath, filled);
        WriteFile(logPath + ".1", "older");
        return filled;
    }
};

// Exchanges, address changes and detections without an address, in the order they happened; the
// password is in none of them.
TEST_F(UpdateLogTest, OneLinePerExchangeAddressChangeAndDetectionWithoutAddress) {
    AddHostSection(kAlpha);
    AddHostSection(kBravo);
    WriteIni(kBravo, "password", "s3cret&pw");
    ScriptedServer server({Step::Reply(HttpReply(200, Page("1015"))),
                           Step::Reply(HttpReply(200, Page("1002 s3cret&pw s3cret%26pw"))).ThenClose()});
    StartCable(server);
    // The lookup fails twice, then finds the address again; no step is left for the exchange.
    SetHostAddress("");
    Tick();
    Tick();
    SetHostAddress("10.0.0.1");
    Tick();
    const std::vector<std::string> want = {
        R"(address changed from "" to "127.0.0.1")",
        R"(no address method=Modem why="no dial-up connection with an address")",
        R"(address changed from "127.0.0.1" to "10.0.0.1")",
        R"(update alpha.dyn.example address=10.0.0.1 reply="1015" message="Host Now Points To 10.0.0.1" updated)",
        R"(update bravo.dyn.example address=10.0.0.1 reply="1002 *** ***" message="" not updated)",
        R"(address changed from "10.0.0.1" to "127.0.0.1")",
        R"(no address method=Cable/DSL why="the local host name gave no address but loopback")",
        R"(update alpha.dyn.example address=127.0.0.1 nothing sent, no address known; updated)",
        R"(address changed from "127.0.0.1" to "10.0.0.1")",
        R"(update alpha.dyn.example address=10.0.0.1 reply="" message="Error Connecting To Server" not updated cause=")",
    };
    std::vector<std::string> got = Entries();
    ASSERT_EQ(got.size(), want.size()) << LogText();
    for (size_t i = 0; i + 1 < want.size(); ++i) EXPECT_EQ(got[i], want[i]);
    EXPECT_EQ(got.back().rfind(want.back(), 0), 0u) << got.back();
    EXPECT_GT(got.back().size(), want.back().size() + 1) << "the cause is told";
    EXPECT_EQ(LogText().find("s3cret"), std::string::npos);
    EXPECT_EQ(LogText().find("secret"), std::string::npos) << "nor alpha's";
    EXPECT_EQ(server.RequestCount(), 3u);
}

// At 1 MiB the log becomes ORBU.log.1, replacing the older one, and a new one begins.
TEST_F(UpdateLogTest, RotatesAtOneMebibyte) {
    struct Case {
        const char* what;
        size_t filled;
        bool rotated;
    };
    const Case cases[] = {
        {"room left", 1000, false},
        {"one line short of the limit", TUpdateLog::kRotateBytes - 20, true},
        {"at the limit", TUpdateLog::kRotateBytes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string filled = FillLog(c.filled);
        TUpdateLog log;
        ASSERT_TRUE(log.Write("a line"));
        const std::string line = std::string(kTime) + "a line\r\n";
        if (c.rotated) {
            EXPECT_EQ(LogText(logPath + ".1"), filled);
            EXPECT_EQ(LogText(), line);
        } else {
            EXPECT_EQ(LogText(logPath + ".1"), "older");
            EXPECT_EQ(LogText(), filled + line);
        }
    }
}

// Inside a batch the lines wait in memory and reach the file together at its end, in order and
// as a line written alone would; the limit still rotates between two of them.
TEST_F(UpdateLogTest, ABatchKeepsItsLinesUntilItEndsAndStillRotates) {
    struct Case {
        const char* what;
        size_t filled;
        size_t rotatedAfter;   // lines that land in the old file; 3: no rotation
    };
    const std::string one = std::string(kTime) + "line 1\r\n";
    const Case cases[] = {
        {"room left", 1000, 3},
        {"room for one line", static_cast<size_t>(TUpdateLog::kRotateBytes - one.size()), 1},
        {"at the limit", TUpdateLog::kRotateBytes, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string filled = FillLog(c.filled);
        TUpdateLog log;
        std::string lines[3];
        {
            TUpdateLog::Batch outer(log);
            for (int i = 0; i < 3; ++i) {
                TUpdateLog::Batch inner(log);
                ASSERT_TRUE(log.Write("line " + std::to_string(i + 1)));
                lines[i] = std::string(kTime) + "line " + std::to_string(i + 1) + "\r\n";
            }
            EXPECT_EQ(LogText(), filled) << "nothing lands before the outermost batch ends";
        }
        std::string old = filled, fresh;
        for (size_t i = 0; i < 3; ++i) (i < c.rotatedAfter ? old : fresh) += lines[i];
        if (c.rotatedAfter < 3) {
            EXPECT_EQ(LogText(logPath + ".1"), old);
            EXPECT_EQ(LogText(), fresh);
        } else {
            EXPECT_EQ(LogText(logPath + ".1"), "older");
            EXPECT_EQ(LogText(), old);
        }
    }
    // A flush inside the batch (before a box, at the teardown) writes what is kept so far.
    DeleteFileA(logPath.c_str());
    TUpdateLog log;
    TUpdateLog::Batch batch(log);
    log.Write("kept");
    EXPECT_EQ(LogText(), "");
    EXPECT_TRUE(log.Flush());
    EXPECT_EQ(LogText(), std::string(kTime) + "kept\r\n");
}

TEST_F(UpdateLogTest, TheUpdatelogKeyTurnsItOff) {
    struct Case {
        const char* value;   // nullptr: no key
        bool written;
    };
    const Case cases[] = {{nullptr, true}, {"1", true}, {"0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "absent");
        DeleteFileA(logPath.c_str());
        WritePrivateProfileStringA("config", "updatelog", c.value, iniPath.c_str());
        AddHostSection(kAlpha);
        ScriptedServer server({Step::Reply(HttpReply(200, Page("1015")))});
        StartCable(server);
        EXPECT_EQ(server.RequestCount(), 1u);
        EXPECT_EQ(GetFileAttributesA(logPath.c_str()) != INVALID_FILE_ATTRIBUTES, c.written);
        Stop();
        WritePrivateProfileStringA(kAlpha, nullptr, nullptr, iniPath.c_str());
    }
}

// A log that another program holds shut is skipped: the update goes on and no box comes up. A
// settings file that cannot be written is shown as before and told in the log.
TEST_F(UpdateLogTest, ALogThatCannotBeOpenedDoesNotStopAnUpdateAndAFailedSettingsWriteIsLogged) {
    AddHostSection(kAlpha);
    WriteFile(logPath, "");
    HANDLE log = CreateFileA(logPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(log, INVALID_HANDLE_VALUE);
    ScriptedServer server({Step::Reply(HttpReply(200, Page("1015")))});
    StartCable(server);
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(Rows()[0].status, "Updated");
    EXPECT_EQ(ReadIni(kAlpha, "updated"), "1");
    EXPECT_TRUE(boxes.empty());
    CloseHandle(log);
    EXPECT_EQ(LogText(), "");

    // The settings file becomes unwritable while the next reply is on its way.
    auto gate = std::make_shared<Gate>();
    server.Add(Step::Reply(HttpReply(200, Page("1002"))).WaitFor(gate));
    HANDLE hold = INVALID_HANDLE_VALUE;
    Later([&] {
        hold = CreateFileA(iniPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        gate->Open();
    }, 50);
    // The box may stay up for long: what led to it is in the file while it is shown.
    std::string logWhileBox;
    onBox = [&](const BoxCall&) { logWhileBox = LogText(); };
    frmORBU->mnuTray->Click(TfrmORBU::kMenuUpdateAll);
    ASSERT_NE(hold, INVALID_HANDLE_VALUE);
    CloseHandle(hold);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(logWhileBox, LogText());
    const std::string error = "Unable to write to " + iniPath;
    EXPECT_EQ(boxes[0].text, error);
    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 2u) << LogText();
    EXPECT_EQ(entries[0], R"(update alpha.dyn.example address=10.0.0.1 reply="1002" message="Incorrect Password" not updated)");
    // The box has the message alone; the log also the Windows error of the refused replacement.
    EXPECT_EQ(entries[1], "settings not written: \"" + error + " (error 5: " + SystemErrorText(ERROR_ACCESS_DENIED) + ")\"");
}

// The window settings that cannot be written at the session-end query or at the close: the box
// as before, and a line in the log.
TEST_F(UpdateLogTest, AFailedWriteOfTheWindowSettingsIsLogged) {
    struct Case {
        const char* what;
        bool sessionEnd;
    };
    for (const Case& c : {Case{"session-end query", true}, Case{"close", false}}) {
        SCOPED_TRACE(c.what);
        DeleteFileA(logPath.c_str());
        boxes.clear();
        Start();
        frmORBU->SetWidth(c.sessionEnd ? 500 : 520);   // something to write
        HANDLE hold = CreateFileA(iniPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
        ASSERT_NE(hold, INVALID_HANDLE_VALUE);
        if (c.sessionEnd)
            SendMessageA(frmORBU->Handle(), WM_QUERYENDSESSION, 0, 0);
        else
            Stop();
        CloseHandle(hold);
        ASSERT_EQ(boxes.size(), 1u);
        std::vector<std::string> failures;
        for (const std::string& e : Entries())
            if (e.rfind("settings not written: ", 0) == 0) failures.push_back(e);
        ASSERT_EQ(failures.size(), 1u) << LogText();
        EXPECT_EQ(failures[0].rfind("settings not written: \"" + boxes[0].text, 0), 0u) << failures[0];
        Stop();
    }
}

}  // namespace

namespace {

// A file that cannot be read at start: the box as it always was, and the system's cause in the log.
TEST_F(UpdateLogTest, AnUnreadableFileAtStartIsLoggedWithItsCause) {
    WriteIni("config", "rbnmodem", "1");
    HANDLE hold = CreateFileA(iniPath.c_str(), GENERIC_READ, FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hold, INVALID_HANDLE_VALUE);
    Start();
    CloseHandle(hold);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Unable to read " + iniPath);
    std::vector<std::string> notRead;
    for (const std::string& e : Entries())
        if (e.rfind("settings not read: ", 0) == 0) notRead.push_back(e);
    ASSERT_EQ(notRead.size(), 1u) << LogText();
    EXPECT_EQ(notRead[0], "settings not read: \"Unable to read " + iniPath + " (error 32: " +
                              SystemErrorText(ERROR_SHARING_VIOLATION) + ")\"");
    // Told apart by type: no line says it was a failed write.
    EXPECT_EQ(LogText().find("settings not written"), std::string::npos) << LogText();
}

// The registry's refusal of the Run value: the box as it always was, the result code in the log.
TEST_F(UpdateLogTest, ARefusedRunValueIsLoggedWithItsResultCode) {
    ScriptedServer server;
    StartCable(server);
    // A value name longer than the registry allows is refused by RegSetValueEx itself.
    const std::string name(20000, 'n');
    SetRunValueNameForTest(name);
    const std::string text = "Unable to write HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\" + name;
    // The error goes on to the window procedure's boundary, which shows it in the box.
    unsigned long code = 0;
    try {
        frmORBU->mnuTray->Click(TfrmORBU::kMenuStartWithWindows);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), text);
        code = e.ErrorCode();
    }
    SetRunValueNameForTest("ORBU-app-test-" + std::to_string(GetCurrentProcessId()));
    EXPECT_NE(code, 0u);
    std::vector<std::string> failures;
    for (const std::string& e : Entries())
        if (e.rfind("start with windows not changed: ", 0) == 0) failures.push_back(e);
    ASSERT_EQ(failures.size(), 1u) << LogText();
    EXPECT_EQ(failures[0], "start with windows not changed: \"" + text.substr(0, 200) + "...\" cause=\"error " +
                               std::to_string(code) + ": " + SystemErrorText(code) + "\"");
}

}  // namespace
