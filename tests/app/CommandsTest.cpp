// The three commands of the main window and the add-host dialog, driven with real messages.
#include "AppFixture.h"

#include "core/ValueText.h"
#include "platform/ui/Application.h"
#include "settings/IniFiles.h"
#include "settings/Protect.h"

#include <commctrl.h>

namespace {

void Fill(TfrmAddHost* d, const std::string& account, const std::string& password, const std::string& host,
          int domain) {
    SendMessageA(d->txtAccount->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(account.c_str()));
    SendMessageA(d->txtPassword->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(password.c_str()));
    SendMessageA(d->txtHostname->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(host.c_str()));
    // The domain is a zero-based list index, not a text. CB_SETCURSEL selects without sending the
    // parent a CBN_SELCHANGE.
    SendMessageA(d->cboDomain->Handle(), CB_SETCURSEL, static_cast<WPARAM>(domain), 0);
}

// Posted rather than sent, so that the key passes through the message loop, where dialog
// navigation acts on Esc and Enter. SendMessage would hand it straight to the control. The last
// arguments are the usual key data: repeat count 1, and for the release also the previous-state
// and transition bits.
void PostKey(HWND to, WPARAM key) {
    PostMessageA(to, WM_KEYDOWN, key, 1);
    PostMessageA(to, WM_KEYUP, key, 0xC0000001);
}
}  // namespace

class CommandsTest : public AppTest {
protected:
};

TEST_F(CommandsTest, DialogDesign) {
    ScriptedServer server;
    StartCable(server);
    EXPECT_EQ(frmAddHost->Caption(), "ORBU - Add Host");
    RECT rc;
    // The client area starts at 0,0, so right and bottom are its width and height, independent of
    // how thick the system draws borders and caption.
    GetClientRect(frmAddHost->Handle(), &rc);
    EXPECT_EQ(rc.right, 262);
    EXPECT_EQ(rc.bottom, 137);
    LONG style = GetWindowLongA(frmAddHost->Handle(), GWL_STYLE);
    EXPECT_FALSE(style & WS_SYSMENU);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_EQ(frmAddHost->cboDomain->ItemCount(), 13);
    // -1 means no domain is preselected, so the user has to choose one before Save accepts the
    // entry.
    EXPECT_EQ(frmAddHost->cboDomain->ItemIndex(), -1);
    EXPECT_TRUE(GetWindowLongA(frmAddHost->cboDomain->Handle(), GWL_STYLE) & CBS_DROPDOWNLIST);
    EXPECT_EQ(SendMessageA(frmAddHost->txtPassword->Handle(), EM_GETPASSWORDCHAR, 0, 0), '*');
    // Strictly less on neighbours proves two things at once: the list is sorted and no domain
    // appears twice.
    for (int i = 1; i < frmAddHost->cboDomain->ItemCount(); ++i)
        EXPECT_LT(frmAddHost->cboDomain->Item(i - 1), frmAddHost->cboDomain->Item(i));
}

TEST_F(CommandsTest, CancelAndEscChangeNothing) {
    ScriptedServer server;
    StartCable(server);
    // Taken after the start, so that anything startup writes is already part of the comparison.
    std::string before = IniText();
    WhenDialogShown([](TfrmAddHost* d) {
        Fill(d, "me", "pw", "home", 2);
        Press(d->cmdCancel);
    });
    Click(frmORBU->cmdAddHost);
    // The second round leaves by Esc in place of the button. The key is only posted here and takes
    // effect once the dialog's loop fetches it.
    WhenDialogShown([](TfrmAddHost* d) {
        Fill(d, "me", "pw", "home", 2);
        PostKey(d->txtHostname->Handle(), VK_ESCAPE);
    });
    Click(frmORBU->cmdAddHost);
    EXPECT_FALSE(frmAddHost->Visible());
    EXPECT_EQ(frmAddHost->ModalResult, mrCancel);
    EXPECT_EQ(IniText(), before);
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(server.RequestCount(), 0u);
    // The values typed stay in the fields; the command empties them before each showing.
    EXPECT_EQ(frmAddHost->txtHostname->Text(), "home");
}

// Each failed Save moves the focus to the first field that is not acceptable, in the order
// account, password, hostname, domain. The test repairs one field at a time and records the focus
// after each press.
TEST_F(CommandsTest, SaveChecksEachFieldInOrderWithFocusAsTheOnlyFeedback) {
    ScriptedServer server({Step::Reply(HttpReply(200, Page("1015")))});
    StartCable(server);
    std::vector<std::string> focusSteps;
    // Starts as true, so the test also fails if the delayed check below never runs.
    bool enterClosed = true;
    WhenDialogShown([&](TfrmAddHost* d) {
        auto focusName = [d] {
            HWND f = GetFocus();
            if (f == d->txtAccount->Handle()) return "account";
            if (f == d->txtPassword->Handle()) return "password";
            if (f == d->txtHostname->Handle()) return "hostname";
            if (f == d->cboDomain->Handle()) return "domain";
            return "other";
        };
        focusSteps.push_back(focusName());  // on opening
        // Moves the focus away first. Otherwise account would still have it from the opening, and
        // the next record would prove nothing about Save.
        d->txtHostname->SetFocus();
        Press(d->cmdSave);
        focusSteps.push_back(focusName());
        SendMessageA(d->txtAccount->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("me"));
        // With a blank as hostname, password and domain are the two fields still missing, and the
        // password has to win.
        SendMessageA(d->txtHostname->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(" "));
        Press(d->cmdSave);
        focusSteps.push_back(focusName());
        SendMessageA(d->txtPassword->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("pw"));
        // Emptied again, so that hostname and domain are both missing now and the hostname must be
        // reported first.
        SendMessageA(d->txtHostname->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
        Press(d->cmdSave);
        focusSteps.push_back(focusName());
        SendMessageA(d->txtHostname->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(" "));  // one blank passes
        Press(d->cmdSave);
        focusSteps.push_back(focusName());
        EXPECT_TRUE(d->Visible());
        EXPECT_EQ(d->ModalResult, mrNone);
        // Enter presses nothing, in any field.
        PostKey(d->cboDomain->Handle(), VK_RETURN);
        PostKey(d->txtAccount->Handle(), VK_RETURN);
        // The posted Enter keys are handled only after this callback has returned to the message
        // loop, so their effect is examined 100 ms later. The same late step then selects a
        // domain, the last missing field, and saves, which lets the click below return.
        Later([d, &enterClosed] {
            enterClosed = !d->Visible() || d->ModalResult != mrNone;
            SendMessageA(d->cboDomain->Handle(), CB_SETCURSEL, 0, 0);
            Press(d->cmdSave);
        }, 100);
    });
    Click(frmORBU->cmdAddHost);
    EXPECT_EQ(focusSteps, (std::vector<std::string>{"account", "account", "password", "hostname", "domain"}));
    EXPECT_FALSE(enterClosed);
    EXPECT_EQ(frmAddHost->ModalResult, mrOk);
    // The row caption is hostname, dot, domain. The accepted blank is kept and not trimmed: " " +
    // "." + "dns.example".
    EXPECT_EQ(Rows(), (std::vector<RowText>{{" .dns.example", "Updated", "Host Now Points To 10.0.0.1"}}));
    // The next showing has the focus in the account field again.
    std::string focusNextTime;
    WhenDialogShown([&](TfrmAddHost* d) {
        focusNextTime = GetFocus() == d->txtAccount->Handle() ? "account" : "other";
        Press(d->cmdCancel);
    });
    Click(frmORBU->cmdAddHost);
    EXPECT_EQ(focusNextTime, "account");
}

TEST_F(CommandsTest, AddWritesProtectedPasswordSortsTheRowAndUpdates) {
    // A host already updated at the current address, with its last try at the present time, needs
    // no exchange at startup. The single scripted reply therefore stays available for the added
    // host.
    WriteIni("zz.dns.example", "updated", "1");
    WriteIni("zz.dns.example", "ip", "10.0.0.1");
    WriteIni("zz.dns.example", "lasttry", FormatTimeStamp(now, SettingsDecimalSeparator()));
    // Holds back the server's reply until the gate opens, which keeps the exchange under way long
    // enough to look at the timer.
    auto gate = std::make_shared<Gate>();
    ScriptedServer server({Step::Reply(HttpReply(200, Page("1015"))).WaitFor(gate)});
    StartCable(server);
    bool timerStoppedDuringExchange = false;
    // Read after the start, so that only the starts caused by the command are counted.
    int startsBefore = frmORBU->tmrGetIP->Starts();
    WhenDialogShown([&](TfrmAddHost* d) {
        Fill(d, "acct", "pa ss&word", "home", 0);
        // Scheduled before Save is pressed, because the exchange that follows cannot finish until
        // this step opens the gate.
        Later([&] {
            timerStoppedDuringExchange = !frmORBU->tmrGetIP->Enabled();
            gate->Open();
        }, 100);
        Press(d->cmdSave);
    });
    Click(frmORBU->cmdAddHost);
    const std::string key = "home." + frmAddHost->cboDomain->Item(0);
    EXPECT_EQ(ReadIni(key, "account"), "acct");
    EXPECT_TRUE(IsProtected(ReadIni(key, "password")));
    EXPECT_EQ(UnprotectPassword(ReadIni(key, "password")), "pa ss&word");
    // The plain password must not appear anywhere in the file, not just be absent from its own
    // key.
    EXPECT_EQ(IniText().find("pa ss&word"), std::string::npos);
    EXPECT_EQ(ReadIni(key, "hostname"), "home");
    EXPECT_EQ(ReadIni(key, "domain"), frmAddHost->cboDomain->Item(0));
    ASSERT_EQ(server.RequestCount(), 1u);
    // The blank becomes %20 and the ampersand %26. A bare ampersand would end the password
    // parameter and cut the value to "pa ss".
    EXPECT_NE(server.Request(0).find("&password=pa%20ss%26word&hostname=home&"), std::string::npos);
    auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (RowText{key, "Updated", "Host Now Points To 10.0.0.1"}));
    EXPECT_EQ(rows[1].caption, "zz.dns.example");
    EXPECT_TRUE(timerStoppedDuringExchange);
    EXPECT_TRUE(frmORBU->tmrGetIP->Enabled());
    // Exactly one more start: the timer stops for the exchange and begins one new interval after
    // it.
    EXPECT_EQ(frmORBU->tmrGetIP->Starts(), startsBefore + 1);
}

// The list does not merge equal keys, while the settings file holds one section per key, so the
// second add overwrites the values of the first.
TEST_F(CommandsTest, SameKeyTwiceGivesTwoRowsAndOneSection) {
    ScriptedServer server({Step::Reply(HttpReply(200, Page("1002"))), Step::Reply(HttpReply(200, Page("1015")))});
    StartCable(server);
    for (const char* account : {"first", "second"}) {
        WhenDialogShown([account](TfrmAddHost* d) {
            Fill(d, account, "pw", "home", 1);
            Press(d->cmdSave);
        });
        Click(frmORBU->cmdAddHost);
    }
    const std::string key = "home." + frmAddHost->cboDomain->Item(1);
    auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    // Only the first of the two equal rows shows the reply to the second add. The other reads Not
    // Updated and has no message.
    EXPECT_EQ(rows[0], (RowText{key, "Updated", "Host Now Points To 10.0.0.1"}));
    EXPECT_EQ(rows[1], (RowText{key, "Not Updated", ""}));
    EXPECT_EQ(ReadIni(key, "account"), "second");
    TIniFile ini(WideFromAnsi(iniPath));
    auto sections = ini.ReadSections();
    EXPECT_EQ(std::count(sections.begin(), sections.end(), key), 1);
}

TEST_F(CommandsTest, AddAtThePlaceholderMarksWithoutRequest) {
    ScriptedServer server;
    UseUpdateServer(server);
    Start();  // Modem: 127.0.0.1
    WhenDialogShown([](TfrmAddHost* d) {
        Fill(d, "me", "pw", "home", 0);
        Press(d->cmdSave);
    });
    Click(frmORBU->cmdAddHost);
    const std::string key = "home." + frmAddHost->cboDomain->Item(0);
    EXPECT_EQ(Rows(), (std::vector<RowText>{{key, "Not Updated", ""}}));
    EXPECT_EQ(ReadIni(key, "updated"), "1");
    EXPECT_EQ(ReadIni(key, "ip"), "127.0.0.1");
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(CommandsTest, DeleteAsksAndErasesTheSection) {
    WriteIni("a.dns.example", "updated", "1");
    WriteIni("a.dns.example", "ip", "10.0.0.1");
    WriteIni("a.dns.example", "lasttry", FormatTimeStamp(now, SettingsDecimalSeparator()));
    ScriptedServer server;
    StartCable(server);
    Click(frmORBU->cmdDeleteHost);  // no selection: no box
    EXPECT_TRUE(boxes.empty());
    SelectRow("a.dns.example");
    // The answer has to be in place before the click, since the box appears and is answered while
    // the click is being handled.
    answers = {IDNO};
    Click(frmORBU->cmdDeleteHost);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Really Delete Selected Host?");
    EXPECT_EQ(boxes[0].caption, "Please Confirm");
    // MB_DEFBUTTON1 makes Yes the default, so a plain Enter in this box deletes.
    EXPECT_EQ(boxes[0].flags, UINT(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1));
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_EQ(ReadIni("a.dns.example", "ip"), "10.0.0.1");
    answers = {IDYES};
    Click(frmORBU->cmdDeleteHost);
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(ReadIni("a.dns.example", "ip"), "<none>");
    EXPECT_EQ(IniText().find("[a.dns.example]"), std::string::npos);
}

TEST_F(CommandsTest, UpdateNow) {
    WriteIni("a.dns.example", "updated", "1");
    WriteIni("a.dns.example", "ip", "10.0.0.1");
    WriteIni("a.dns.example", "lasttry", FormatTimeStamp(now, SettingsDecimalSeparator()));
    ScriptedServer server({Step::Reply(HttpReply(200, Page("1014")))});
    StartCable(server);
    Click(frmORBU->cmdUpdateHost);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Select A Host To Update Before Clicking Here");
    EXPECT_EQ(boxes[0].caption, "Choose Host");
    EXPECT_EQ(boxes[0].flags, UINT(MB_OK | MB_ICONINFORMATION));
    // The selection is tested first, also while an update is under way.
    frmORBU->tmrGetIP->SetEnabled(false);
    // The stopped timer stands for an exchange in progress. The Choose Host box must still come,
    // as no row is selected yet.
    Click(frmORBU->cmdUpdateHost);
    EXPECT_EQ(boxes.back().caption, "Choose Host");
    frmORBU->tmrGetIP->SetEnabled(true);

    SelectRow("a.dns.example");
    int starts = frmORBU->tmrGetIP->Starts();
    Click(frmORBU->cmdUpdateHost);
    // The host was already updated at this address, yet a request goes out: the command does not
    // skip hosts that look current.
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(Rows()[0].message, "Invalid Hostname");
    EXPECT_TRUE(frmORBU->tmrGetIP->Enabled());
    EXPECT_EQ(frmORBU->tmrGetIP->Starts(), starts + 1);  // a fresh full interval
    // Still the two boxes from before the selection. A refusal by the server is shown in the row
    // and not in a box.
    EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(CommandsTest, RefusedWriteDuringAdd) {
    ScriptedServer server;
    StartCable(server);
    std::string before = IniText();
    // Share mode 0 refuses every other attempt to open the file while this handle lives, so the
    // program's write fails.
    HANDLE hold = CreateFileA(iniPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hold, INVALID_HANDLE_VALUE);
    // Shows that the dialog really opened. Without it, the empty list and the zero requests could
    // come from an add that never began.
    bool ran = false;
    WhenDialogShown([&ran](TfrmAddHost* d) {
        ran = true;
        Fill(d, "me", "pw", "home", 0);
        Press(d->cmdSave);
    });
    Click(frmORBU->cmdAddHost);
    // Released before the file is read again below, and before an ASSERT could leave the test with
    // the handle open.
    CloseHandle(hold);
    EXPECT_TRUE(ran);
    ASSERT_EQ(boxes.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the text and leaves the path open.
    EXPECT_EQ(boxes[0].text.rfind("Unable to write to ", 0), 0u);
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(IniText(), before);
    EXPECT_TRUE(frmORBU->tmrGetIP->Enabled());
}

namespace {
// Pixels of the grey text colour in the list's row area, as the screen shows them.
int GreyPixelsInRows(TListView* list) {
    // Paints whatever is still pending, so that the pixels read below show the current state of
    // the list.
    UpdateWindow(list->Handle());
    RECT client, header;
    GetClientRect(list->Handle(), &client);
    // The header's rectangle comes in screen coordinates, so only its height is used. The scan
    // begins one pixel below it: with a header 24 pixels high, at y = 25. It ends before y = 80,
    // or earlier at the bottom of a lower client area.
    GetWindowRect(reinterpret_cast<HWND>(SendMessageA(list->Handle(), LVM_GETHEADER, 0, 0)), &header);
    const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
    HDC dc = GetDC(list->Handle());
    int count = 0;
    for (int y = header.bottom - header.top + 1; y < std::min<LONG>(client.bottom, 80); ++y)
        for (int x = 0; x < client.right; ++x)
            if (GetPixel(dc, x, y) == grey) ++count;
    ReleaseDC(list->Handle(), dc);
    return count;
}
}  // namespace

TEST_F(CommandsTest, AnEmptyListSaysWhatToDoWithoutARow) {
    ScriptedServer server({Step::Reply(HttpReply(200, Page("1015")))});
    StartCable(server);
    EXPECT_EQ(frmORBU->lvHosts->EmptyText(), "No hosts yet. Click Add Host to add one.");
    frmORBU->Show();
    PumpFor(200ms);  // the first paint sends the window to the notification area
    // The pixels are read from the screen, so the window has to be back from the notification area
    // and painted first.
    Application->Restore();
    PumpFor(300ms);
    const int empty = GreyPixelsInRows(frmORBU->lvHosts);
    // More than 50 grey pixels is taken as text being drawn. The exact number is kept to compare
    // with the list after the delete.
    EXPECT_GT(empty, 50);
    EXPECT_EQ(frmORBU->lvHosts->Count(), 0);

    WhenDialogShown([](TfrmAddHost* d) {
        Fill(d, "me", "pw", "home", 0);
        Press(d->cmdSave);
    });
    Click(frmORBU->cmdAddHost);
    PumpFor(200ms);
    EXPECT_EQ(Rows().size(), 1u);
    // One row is enough to remove the hint completely, and no other grey may remain in the scanned
    // area.
    EXPECT_EQ(GreyPixelsInRows(frmORBU->lvHosts), 0);
    // The line is the list's own: never in the settings file, never a row.
    EXPECT_EQ(IniText().find("No hosts yet"), std::string::npos);

    SelectRow(Rows()[0].caption);
    answers = {IDYES};
    Click(frmORBU->cmdDeleteHost);
    PumpFor(200ms);
    EXPECT_TRUE(Rows().empty());
    // The same number as at the beginning means the hint is drawn again just as before, without a
    // restart.
    EXPECT_EQ(GreyPixelsInRows(frmORBU->lvHosts), empty);
}
