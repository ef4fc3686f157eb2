// Editing a stored host: a double click on its row or Enter on the selected row opens the
// add-host dialog as "ORBU - Edit Host", filled in; Save writes one change (moving the entry when
// its key changes), keeps the password when the field is left empty, and updates the host at once.
#include "AppFixture.h"

#include "core/ValueText.h"
#include "platform/ui/Application.h"
#include "settings/IniFiles.h"
#include "settings/Protect.h"

#include <commctrl.h>

namespace {

void SetText(TWinControl* c, const std::string& text) {
    SendMessageA(c->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}
std::string CueBanner(TEdit* edit) {
    // The cue banner is UTF-16 even when the rest of the control is used through ANSI calls, hence
    // the wide buffer and the conversion. Both buffers start zeroed, so an edit without a cue
    // gives an empty string.
    wchar_t text[128] = {};
    SendMessageA(edit->Handle(), EM_GETCUEBANNER, reinterpret_cast<WPARAM>(text), 128);
    char narrow[128] = {};
    WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof(narrow), nullptr, nullptr);
    return narrow;
}

// What the dialog showed when it opened.
struct Shown {
    // Filled by position in Read, so the order here must match the order there. All are strings,
    // and swapped members would still compile.
    std::string caption, account, password, hostname, domain, cue;
};

// Has to be called before the callback changes a field, otherwise it returns the test's own input
// and not what the dialog was opened with.
Shown Read(TfrmAddHost* d) {
    return {d->Caption(), d->txtAccount->Text(), d->txtPassword->Text(), d->txtHostname->Text(),
            d->cboDomain->SelectedText(), CueBanner(d->txtPassword)};
}

}  // namespace

class EditHostTest : public AppTest {
protected:
    // A host as the add command leaves it, its password protected, updated at the current address.
    void StoreHost(const std::string& hostname, const std::string& password = "old pass") {
        const std::string key = hostname + ".dns.example";
        WriteIni(key, "account", "acct-" + hostname);
        // Protected as the add command would do it, so that the program can recover the plain text
        // for its request.
        WriteIni(key, "password", ProtectPassword(password));
        WriteIni(key, "hostname", hostname);
        WriteIni(key, "domain", "dns.example");
        WriteIni(key, "ip", "10.0.0.1");
        WriteIni(key, "updated", "1");
        WriteIni(key, "lasttry", FormatTimeStamp(now, SettingsDecimalSeparator()));
        WriteIni(key, "message", "Host Now Points To 10.0.0.1");
    }

    // Enter on the selected row, through the program's own message loop (its dialog navigation).
    void EnterOnRow(const std::string& caption, const bool& dialogDone) {
        SelectRow(caption);
        // A key message acts on the list only if the row is selected and the list has the focus,
        // so both come before the posting.
        frmORBU->lvHosts->SetFocus();
        PostMessageA(frmORBU->lvHosts->Handle(), WM_KEYDOWN, VK_RETURN, 1);
        PostMessageA(frmORBU->lvHosts->Handle(), WM_KEYUP, VK_RETURN, 0xC0000001);
        // Ends the wait if the dialog never opens, so the test fails on its flag and does not
        // hang. The flag is a reference because the dialog callback changes it while this loop
        // runs.
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!dialogDone && std::chrono::steady_clock::now() < deadline) {
            Application->ProcessMessages();
            // Sleeps until a message arrives, but at most 10 ms, so that flag and deadline are
            // looked at again without a busy loop.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }
};

TEST_F(EditHostTest, DoubleClickEditsTheHostAndAnEmptyPasswordKeepsTheStoredOne) {
    StoreHost("home");
    // Kept in its protected form. The later comparison then demands that the stored value itself
    // is unchanged, not merely that it still yields the same password.
    const std::string storedPassword = ReadIni("home.dns.example", "password");
    ScriptedServer server({Step::Reply(HttpReply(200, Page("1015")))});
    StartCable(server);
    Shown shown;
    WhenDialogShown([&](TfrmAddHost* d) {
        shown = Read(d);
        SetText(d->txtAccount, "new-acct");
        Press(d->cmdSave);  // the password left empty
    });
    DoubleClickRow("home.dns.example");
    EXPECT_EQ(shown.caption, "ORBU - Edit Host");
    EXPECT_EQ(shown.account, "acct-home");
    // The stored password is never put into the field. The cue text tells the user that leaving it
    // empty keeps the old one.
    EXPECT_EQ(shown.password, "");
    EXPECT_EQ(shown.hostname, "home");
    EXPECT_EQ(shown.domain, "dns.example");
    EXPECT_EQ(shown.cue, "leave empty to keep");
    EXPECT_EQ(ReadIni("home.dns.example", "account"), "new-acct");
    EXPECT_EQ(ReadIni("home.dns.example", "password"), storedPassword);
    // Updated at once, with the kept password.
    ASSERT_EQ(server.RequestCount(), 1u);
    // The request carries the new account and the kept password in plain form, with its blank
    // written as %20.
    EXPECT_NE(server.Request(0).find("?accountname=new-acct&password=old%20pass&hostname=home&"), std::string::npos);
    EXPECT_EQ(Rows(), (std::vector<RowText>{{"home.dns.example", "Updated", "Host Now Points To 10.0.0.1"}}));
    EXPECT_TRUE(frmORBU->tmrGetIP->Enabled());
    // The dialog is the add-host dialog again for the next Add.
    EXPECT_EQ(frmAddHost->Caption(), "ORBU - Add Host");
}

TEST_F(EditHostTest, EnterEditsTheSelectedRowAndANewKeyMovesTheEntry) {
    StoreHost("b");
    StoreHost("m");
    const std::string storedPassword = ReadIni("b.dns.example", "password");
    ScriptedServer server({Step::Reply(HttpReply(200, Page("1015")))});
    StartCable(server);
    bool done = false;
    Shown shown;
    WhenDialogShown([&](TfrmAddHost* d) {
        shown = Read(d);
        SetText(d->txtHostname, "z");
        SetText(d->txtPassword, "new pass");
        Press(d->cmdSave);
        // Set after Save is pressed, which releases the loop in EnterOnRow. It says nothing yet
        // about the exchange that follows.
        done = true;
    });
    EnterOnRow("b.dns.example", done);
    ASSERT_TRUE(done);
    // The timer is enabled before the exchange as well as after it, so that alone would pass too
    // early. With a request received, an enabled timer means the exchange is over.
    PumpUntil([&] { return server.RequestCount() >= 1 && frmORBU->tmrGetIP->Enabled(); });
    EXPECT_EQ(shown.hostname, "b");
    const std::string text = IniText();
    // A move must not leave the old entry behind, or the host would come back under its former
    // name at the next start.
    EXPECT_EQ(text.find("[b.dns.example]"), std::string::npos);
    EXPECT_EQ(ReadIni("b.dns.example", "account"), "<none>");
    EXPECT_EQ(ReadIni("z.dns.example", "account"), "acct-b");
    EXPECT_EQ(ReadIni("z.dns.example", "hostname"), "z");
    EXPECT_EQ(ReadIni("z.dns.example", "domain"), "dns.example");
    const std::string password = ReadIni("z.dns.example", "password");
    EXPECT_NE(password, storedPassword);
    EXPECT_TRUE(IsProtected(password));
    EXPECT_EQ(UnprotectPassword(password), "new pass");
    EXPECT_EQ(text.find("new pass"), std::string::npos);
    TIniFile ini(WideFromAnsi(iniPath));
    // The full list of sections shows that the entry moved from b to z, that m is still there and
    // that nothing else was added.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"config", "m.dns.example", "z.dns.example"}));
    // The row took its sorted place; the other host was left alone.
    EXPECT_EQ(Rows(), (std::vector<RowText>{{"m.dns.example", "Updated", "Host Now Points To 10.0.0.1"},
                                            {"z.dns.example", "Updated", "Host Now Points To 10.0.0.1"}}));
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_NE(server.Request(0).find("&password=new%20pass&hostname=z&domainname=dns.example&"), std::string::npos);
}

TEST_F(EditHostTest, AMoveKeepsTheEntrysOtherKeysAndOnlyTheCaseOfItsNameMayChange) {
    StoreHost("home");
    const std::string storedPassword = ReadIni("home.dns.example", "password");
    ScriptedServer server;
    UseUpdateServer(server);
    Start();  // Modem: the placeholder address, so the exchange sends nothing and keeps the message
    WhenDialogShown([&](TfrmAddHost* d) {
        // The new key equals the old one except for case. It must not be taken for a clash with
        // another host, since the entry it matches is the one being edited.
        SetText(d->txtHostname, "HOME");
        Press(d->cmdSave);
    });
    DoubleClickRow("home.dns.example");
    TIniFile ini(WideFromAnsi(iniPath));
    // Compares the exact spelling, and with one section only: the old lower-case name must not
    // survive next to the new one.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"config", "HOME.dns.example"}));
    EXPECT_EQ(ReadIni("HOME.dns.example", "hostname"), "HOME");
    EXPECT_EQ(ReadIni("HOME.dns.example", "password"), storedPassword);
    // The message moves along with the entry although the dialog has no field for it. The address
    // is replaced by the placeholder, and the row shows no message.
    EXPECT_EQ(ReadIni("HOME.dns.example", "message"), "Host Now Points To 10.0.0.1");
    EXPECT_EQ(ReadIni("HOME.dns.example", "ip"), "127.0.0.1");
    EXPECT_EQ(Rows(), (std::vector<RowText>{{"HOME.dns.example", "Not Updated", ""}}));
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(EditHostTest, ANewKeyThatNamesAnotherHostIsRefused) {
    struct Case {
        const char* hostname;  // edited from "a"
    };
    // "B" differs from the stored "b" only in case and is refused as well: names are compared
    // without regard to case. The box repeats the name as it was typed, so here it says
    // B.dns.example.
    for (const Case& c : {Case{"b"}, Case{"B"}}) {
        SCOPED_TRACE(c.hostname);
        StoreHost("a");
        StoreHost("b");
        ScriptedServer server;
        StartCable(server);
        const std::string before = IniText();
        WhenDialogShown([&](TfrmAddHost* d) {
            SetText(d->txtHostname, c.hostname);
            Press(d->cmdSave);
        });
        DoubleClickRow("a.dns.example");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "ORBU - Edit Host");
        EXPECT_EQ(boxes[0].text.rfind(std::string("A host named ") + c.hostname + ".dns.example already exists.", 0),
                  0u)
            << boxes[0].text;
        EXPECT_EQ(boxes[0].flags, UINT(MB_OK | MB_ICONEXCLAMATION));
        EXPECT_EQ(IniText(), before);
        EXPECT_EQ(Rows()[0].caption, "a.dns.example");
        EXPECT_EQ(Rows()[1].caption, "b.dns.example");
        EXPECT_EQ(server.RequestCount(), 0u);
        // The program is stopped before its settings file is deleted. The boxes are cleared and
        // the file removed so that the second case again starts from exactly two hosts and counts
        // one box.
        Stop();
        boxes.clear();
        DeleteFileA(iniPath.c_str());
        UseUpdateServer(server);
    }
}

TEST_F(EditHostTest, CancelChangesNothingAndAddStaysAsItWas) {
    StoreHost("home");
    ScriptedServer server;
    StartCable(server);
    const std::string before = IniText();
    WhenDialogShown([](TfrmAddHost* d) {
        SetText(d->txtAccount, "other");
        SetText(d->txtPassword, "other pass");
        Press(d->cmdCancel);
    });
    DoubleClickRow("home.dns.example");
    EXPECT_EQ(IniText(), before);
    EXPECT_EQ(Rows(), (std::vector<RowText>{{"home.dns.example", "Updated", "Host Now Points To 10.0.0.1"}}));
    EXPECT_EQ(server.RequestCount(), 0u);

    // Add after an edit: its own caption, empty fields, and the password required again.
    Shown shown;
    std::string focusAfterSave;
    WhenDialogShown([&](TfrmAddHost* d) {
        shown = Read(d);
        SetText(d->txtAccount, "me");
        SetText(d->txtHostname, "new");
        // With the domain chosen too, the password is the only field missing, so the focus
        // afterwards shows whether Save insists on it.
        SendMessageA(d->cboDomain->Handle(), CB_SETCURSEL, 0, 0);
        Press(d->cmdSave);
        focusAfterSave = GetFocus() == d->txtPassword->Handle() ? "password" : "other";
        // The refused Save leaves the dialog open, so it has to be closed here for the click below
        // to return.
        Press(d->cmdCancel);
    });
    Click(frmORBU->cmdAddHost);
    EXPECT_EQ(shown.caption, "ORBU - Add Host");
    EXPECT_EQ(shown.account, "");
    EXPECT_EQ(shown.hostname, "");
    EXPECT_EQ(shown.cue, "");
    EXPECT_EQ(focusAfterSave, "password");
    EXPECT_EQ(IniText(), before);
}

// The edit changes the key, so saving would remove one section and write another. When the file
// refuses the write, neither half may happen: the entry, its row and the address state stay, and
// no request is sent.
TEST_F(EditHostTest, ARefusedWriteLeavesTheFileAndTheRow) {
    StoreHost("a");
    ScriptedServer server;
    StartCable(server);
    const std::string before = IniText();
    // Opened without sharing, so the program cannot open the file until CloseHandle. That call
    // comes before IniText reads the file again.
    HANDLE hold = CreateFileA(iniPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hold, INVALID_HANDLE_VALUE);
    WhenDialogShown([](TfrmAddHost* d) {
        SetText(d->txtHostname, "z");
        Press(d->cmdSave);
    });
    DoubleClickRow("a.dns.example");
    CloseHandle(hold);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("Unable to write to ", 0), 0u);
    EXPECT_EQ(IniText(), before);
    EXPECT_EQ(Rows(), (std::vector<RowText>{{"a.dns.example", "Updated", "Host Now Points To 10.0.0.1"}}));
    EXPECT_EQ(server.RequestCount(), 0u);
    // The failed save must not leave the timer stopped, or the periodic updates would end with it.
    EXPECT_TRUE(frmORBU->tmrGetIP->Enabled());
}
