// A settings file that another program holds: unreadable at the start and read as soon as it can
// be; unwritable for a while, said once, and nothing lost while the program runs.
#include "AppFixture.h"

#include "core/ValueText.h"
#include "settings/IniFiles.h"

#include <string>
#include <vector>

using orbu::test::HttpReply;
using orbu::test::ScriptedServer;
using orbu::test::Step;

namespace {

std::vector<Step> Replies(int n) {
    std::vector<Step> steps;
    for (int i = 0; i < n; ++i) steps.push_back(Step::Reply(HttpReply(200, Page("1015"))));
    return steps;
}

std::string FullPath(const std::string& path) {
    char full[MAX_PATH] = {};
    GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    return full;
}

// Held by another program in the given way until released.
class Hold {
public:
    Hold(const std::string& path, DWORD share)
        : FHandle(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~Hold() { Release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    bool Held() const { return FHandle != INVALID_HANDLE_VALUE; }
    void Release() {
        if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
        FHandle = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE FHandle;
};

// The domains the add-host dialog offers, in the order shown.
std::vector<std::string> DomainList() {
    std::vector<std::string> items;
    for (int i = 0, n = frmAddHost->cboDomain->ItemCount(); i < n; ++i) items.push_back(frmAddHost->cboDomain->Item(i));
    return items;
}

constexpr DWORD kNoReading = FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kReadingOnly = FILE_SHARE_READ;

class SettingsFileTest : public AppTest {
protected:
    // A tick of the settings timer, as its countdown would deliver it.
    void SettingsTick() { SendMessageA(frmORBU->tmrSettings->Handle(), WM_TIMER, 1, 0); }

    // Cable/DSL stored (Modem is the design state), a wider window, and one host due for an update.
    void PrepareFile(ScriptedServer& server) {
        UseUpdateServer(server);
        WriteIni("config", "rbnmodem", "0");
        WriteIni("config", "rbncabledsl", "1");
        WriteIni("config", "frmwidth", "600");
        AddHostSection("a.dns.example");
        WriteIni("a.dns.example", "updated", "0");
    }

    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const BoxCall& b : boxes) texts.push_back(b.text);
        return texts;
    }
};

TEST_F(SettingsFileTest, AFileUnreadableAtTheStartIsReadAndAppliedAsSoonAsItCanBe) {
    ScriptedServer server(Replies(1));
    PrepareFile(server);
    WriteIni("config", "domains", "one.example,.two.example");
    const std::string full = FullPath(iniPath);
    Hold hold(iniPath, kNoReading);
    ASSERT_TRUE(hold.Held());
    Start();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Unable to read " + full});
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(frmORBU->rbnModem->Checked());
    const std::vector<std::string> builtIn = DomainList();
    EXPECT_EQ(builtIn.size(), 13u);
    EXPECT_TRUE(frmORBU->tmrSettings->Enabled());

    // Still held: nothing changes, and nothing is said again.
    SettingsTick();
    SettingsTick();
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(boxes.size(), 1u);

    // Readable, but an update is in progress: no row may come in under it.
    hold.Release();
    frmORBU->tmrGetIP->SetEnabled(false);
    SettingsTick();
    EXPECT_TRUE(Rows().empty());
    frmORBU->tmrGetIP->SetEnabled(true);

    // Now as at the start: the stored method selected, the window settings, the host, a tick.
    SettingsTick();
    EXPECT_TRUE(frmORBU->rbnCableDSL->Checked());
    EXPECT_FALSE(frmORBU->rbnModem->Checked());
    EXPECT_EQ(frmORBU->Width(), 600);
    EXPECT_EQ(DomainList(), (std::vector<std::string>{"one.example", "two.example"}));
    EXPECT_EQ(Rows(), (std::vector<RowText>{{"a.dns.example", "Updated", "Host Now Points To 10.0.0.1"}}));
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(ReadIni("a.dns.example", "ip"), "10.0.0.1");
    EXPECT_FALSE(frmORBU->tmrSettings->Enabled());
    EXPECT_TRUE(frmORBU->tmrGetIP->Enabled());
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_NE(LogText().find("settings read: the file could be read at last"), std::string::npos) << LogText();

    Stop();
    EXPECT_EQ(ReadIni("config", "rbncabledsl"), "1");
    EXPECT_EQ(ReadIni("config", "rbnmodem"), "0");
    EXPECT_EQ(ReadIni("config", "frmwidth"), "600");
}

// A host added in the moment between the file's becoming readable and its late read, then edited
// or deleted: while the dialog or the question is open, the late read (which replaces every row)
// waits, and the command goes on with the host it was opened for; the next settings tick reads.
TEST_F(SettingsFileTest, TheLateReadWaitsWhileADialogOrABoxIsOpen) {
    struct Case {
        const char* name;
        const char* hostname;
        bool edit;
    };
    for (const Case& c : {Case{"edit dialog", "b", true}, Case{"delete question", "c", false}}) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        onBox = {};
        answers.clear();
        ScriptedServer server(Replies(4));
        PrepareFile(server);
        {
            Hold hold(iniPath, kNoReading);
            ASSERT_TRUE(hold.Held());
            Start();
        }
        WhenDialogShown([&](TfrmAddHost* d) {
            SendMessageA(d->txtAccount->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("acct"));
            SendMessageA(d->txtPassword->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("pass"));
            SendMessageA(d->txtHostname->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.hostname));
            SendMessageA(d->cboDomain->Handle(), CB_SETCURSEL, 0, 0);
            Press(d->cmdSave);
        });
        Click(frmORBU->cmdAddHost);
        const std::string added = std::string(c.hostname) + "." + frmAddHost->cboDomain->Item(0);
        ASSERT_FALSE(frmORBU->SettingsApplied());
        ASSERT_NE(Row(added), nullptr);
        ASSERT_EQ(ReadIni(added, "account"), "acct");

        bool appliedWhileOpen = true;
        size_t rowsWhileOpen = 0;
        const auto tickWhileOpen = [&] {
            SettingsTick();
            appliedWhileOpen = frmORBU->SettingsApplied();
            rowsWhileOpen = Rows().size();
        };
        if (c.edit) {
            WhenDialogShown([&](TfrmAddHost* d) {
                tickWhileOpen();
                SendMessageA(d->txtAccount->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("edited"));
                Press(d->cmdSave);
            });
            DoubleClickRow(added);
            EXPECT_EQ(ReadIni(added, "account"), "edited");
        } else {
            onBox = [&](const BoxCall& box) {
                if (box.caption == "Please Confirm") tickWhileOpen();
            };
            answers = {IDYES};
            SelectRow(added);
            Click(frmORBU->cmdDeleteHost);
            EXPECT_EQ(ReadIni(added, "account"), "<none>");
            EXPECT_EQ(Row(added), nullptr);
        }
        EXPECT_FALSE(appliedWhileOpen);
        EXPECT_EQ(rowsWhileOpen, 1u);

        // Closed again: the next tick reads the file and its hosts.
        SettingsTick();
        EXPECT_TRUE(frmORBU->SettingsApplied());
        EXPECT_NE(Row("a.dns.example"), nullptr);
        EXPECT_EQ(Row(added) != nullptr, c.edit);
        Stop();
    }
}

// Closed before the file could be read: the window settings are not written over what was never
// read (the close says so), even when the file has just become readable.
TEST_F(SettingsFileTest, ACloseBeforeTheFileWasReadWritesNothing) {
    for (bool heldAtClose : {true, false}) {
        SCOPED_TRACE(heldAtClose ? "still held at the close" : "released just before the close");
        boxes.clear();
        ScriptedServer server;
        PrepareFile(server);
        const std::string before = IniText();
        const std::string full = FullPath(iniPath);
        {
            Hold hold(iniPath, kNoReading);
            ASSERT_TRUE(hold.Held());
            Start();
            frmORBU->SetWidth(700);
            if (!heldAtClose) hold.Release();
            Stop();
        }
        EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Unable to read " + full, "Unable to write to " + full}));
        EXPECT_EQ(IniText(), before);
        EXPECT_EQ(server.RequestCount(), 0u);
    }
}

// Writing fails tick after tick: the first failure has its box, the next one the note that says
// where and what to do, and then nothing more; what could not be written lands once it can be.
TEST_F(SettingsFileTest, AFileThatCannotBeWrittenIsSaidOnceAndLosesNothing) {
    ScriptedServer server(Replies(7));
    PrepareFile(server);
    AddHostSection("b.dns.example");
    WriteIni("b.dns.example", "updated", "0");
    Start();   // both hosts updated and recorded
    ASSERT_EQ(server.RequestCount(), 2u);
    const std::string full = FullPath(iniPath);
    const std::string folder = full.substr(0, full.find_last_of('\\'));
    Hold hold(iniPath, kReadingOnly);
    ASSERT_TRUE(hold.Held());

    SetHostAddress("10.0.0.5");
    Tick();   // a's record fails: the box, and the tick ends there
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{"Unable to write to " + full});
    EXPECT_EQ(server.RequestCount(), 3u);

    Tick();   // a again and b: kept in memory, and the note once
    EXPECT_EQ(server.RequestCount(), 5u);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].caption, "ORBU");
    EXPECT_NE(boxes[1].text.find("cannot save its settings in the folder " + folder + " "), std::string::npos)
        << boxes[1].text;
    EXPECT_NE(boxes[1].text.find("move ORBU.exe"), std::string::npos) << boxes[1].text;
    EXPECT_EQ(Rows(), (std::vector<RowText>{{"a.dns.example", "Updated", "Host Now Points To 10.0.0.5"},
                                            {"b.dns.example", "Updated", "Host Now Points To 10.0.0.5"}}));
    EXPECT_TRUE(frmORBU->tmrSettings->Enabled());
    EXPECT_NE(LogText().find("settings kept in memory: \"" + full + "\" cannot be written"), std::string::npos)
        << LogText();

    SetHostAddress("10.0.0.6");
    Tick();   // more kept changes, and no box
    SettingsTick();   // still held: nothing lands, nothing is said
    EXPECT_EQ(server.RequestCount(), 7u);
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(ReadIni("a.dns.example", "ip"), "10.0.0.1");
    EXPECT_EQ(ReadIni("b.dns.example", "ip"), "10.0.0.1");

    hold.Release();
    SettingsTick();
    EXPECT_EQ(ReadIni("a.dns.example", "ip"), "10.0.0.6");
    EXPECT_EQ(ReadIni("b.dns.example", "ip"), "10.0.0.6");
    EXPECT_EQ(ReadIni("b.dns.example", "updated"), "1");
    EXPECT_FALSE(frmORBU->tmrSettings->Enabled());
    EXPECT_NE(LogText().find("settings written: the changes kept in memory have landed"), std::string::npos)
        << LogText();
    Stop();
    EXPECT_EQ(boxes.size(), 2u);
}

// Kept changes that still cannot land when the program ends: the close says so.
TEST_F(SettingsFileTest, KeptChangesThatCannotLandAtTheCloseAreSaid) {
    ScriptedServer server(Replies(4));
    PrepareFile(server);
    Start();
    const std::string full = FullPath(iniPath);
    Hold hold(iniPath, kReadingOnly);
    ASSERT_TRUE(hold.Held());
    SetHostAddress("10.0.0.5");
    Tick();   // the box
    Tick();   // kept, and the note
    ASSERT_EQ(boxes.size(), 2u);
    Stop();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2].text, "Unable to write to " + full);
    hold.Release();
    EXPECT_EQ(ReadIni("a.dns.example", "ip"), "10.0.0.1");
}

}  // namespace
