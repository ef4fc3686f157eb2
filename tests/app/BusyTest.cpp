// Every command that would start an exchange or change the rows, refused with the "Please Wait"
// box while an update is in progress (the check timer stopped), and working again afterwards.
#include "AppFixture.h"

#include "platform/ui/PopupMenu.h"

#include <cctype>

namespace {

const char kPleaseWaitText[] = "Sorry, You'll Have to Wait For The Current Update To Finish";
const char kSelected[] = "b.dns.example";
const char* const kHosts[] = {"a.dns.example", "b.dns.example", "c.dns.example"};

// The commands that must wait; a command added to the program that must wait joins this table.
enum class Kind { AddHost, DeleteHost, UpdateSelected, EditHost, UpdateAll, RowEdit, RowUpdate, RowDelete, DeleteKey };

struct Command {
    const char* name;
    Kind kind;
};

std::ostream& operator<<(std::ostream& os, const Command& c) { return os << c.name; }

const Command kCommands[] = {
    {"add host", Kind::AddHost},
    {"delete host", Kind::DeleteHost},
    {"update selected host", Kind::UpdateSelected},
    {"edit host (double click)", Kind::EditHost},
    {"update all now (tray menu)", Kind::UpdateAll},
    {"edit host (row menu)", Kind::RowEdit},
    {"update now (row menu)", Kind::RowUpdate},
    {"delete host (row menu)", Kind::RowDelete},
    {"delete key on the list", Kind::DeleteKey},
};

class BusyTest : public AppTest, public ::testing::WithParamInterface<Command> {
protected:
    // Gives the command on the selected row kSelected, as the user would.
    void Give(Kind kind) {
        switch (kind) {
        case Kind::AddHost: Click(frmORBU->cmdAddHost); break;
        case Kind::DeleteHost:
            answers = {IDYES};
            Click(frmORBU->cmdDeleteHost);
            break;
        case Kind::UpdateSelected: Click(frmORBU->cmdUpdateHost); break;
        case Kind::EditHost: DoubleClickRow(kSelected); break;
        case Kind::UpdateAll: frmORBU->mnuTray->Click(TfrmORBU::kMenuUpdateAll); break;
        case Kind::RowEdit: frmORBU->mnuHost->Click(TfrmORBU::kHostMenuEdit); break;
        case Kind::RowUpdate: frmORBU->mnuHost->Click(TfrmORBU::kHostMenuUpdate); break;
        case Kind::RowDelete:
            answers = {IDYES};
            frmORBU->mnuHost->Click(TfrmORBU::kHostMenuDelete);
            break;
        case Kind::DeleteKey:
            answers = {IDYES};
            // The list tells its parent of the key (LVN_KEYDOWN) as it handles it.
            SendMessageA(frmORBU->lvHosts->Handle(), WM_KEYDOWN, VK_DELETE, 1);
            break;
        }
    }
    // What shows that the command ran, once given after the update (3 requests before it).
    bool Ran(Kind kind) {
        switch (kind) {
        case Kind::AddHost:
        case Kind::EditHost:
        case Kind::RowEdit: return dialogShown;
        case Kind::DeleteHost:
        case Kind::RowDelete:
        case Kind::DeleteKey: return Rows().size() == 2 && !Row(kSelected);
        case Kind::UpdateSelected:
        case Kind::RowUpdate: return server.RequestCount() == 4;
        case Kind::UpdateAll: return server.RequestCount() == 6;
        }
        return false;
    }
    int PleaseWaitBoxes() const {
        int n = 0;
        for (const BoxCall& box : boxes) n += box.caption == "Please Wait" ? 1 : 0;
        return n;
    }

    ScriptedServer server;
    bool dialogShown = false;
};

TEST_P(BusyTest, RefusedWhileAnUpdateRunsAndGivenAfterwards) {
    const Command& command = GetParam();
    for (const char* key : kHosts) {
        AddHostSection(key);
        WriteIni(key, "updated", "1");
        WriteIni(key, "ip", "10.0.0.9");  // each needs an update at the first tick
    }
    auto gate = std::make_shared<Gate>();
    server.Add(Step::Reply(HttpReply(200, Page("1015"))).WaitFor(gate));
    for (int i = 0; i < 5; ++i) server.Add(Step::Reply(HttpReply(200, Page("1015"))));
    UseCable(server);
    CancelDialogWhenShown(dialogShown);
    // While the first exchange of the first tick waits.
    bool timerStopped = false;
    Later([&] {
        timerStopped = !frmORBU->tmrGetIP->Enabled();
        SelectRow(kSelected);
        Give(command.kind);
        gate->Open();
    }, 200);
    Start();

    ASSERT_TRUE(timerStopped);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Please Wait");
    EXPECT_EQ(boxes[0].text, kPleaseWaitText);
    EXPECT_EQ(boxes[0].flags, UINT(MB_OK | MB_ICONINFORMATION));
    EXPECT_FALSE(dialogShown);
    // The tick went on as if nothing had been asked: each host once, in list order.
    ASSERT_EQ(server.RequestCount(), 3u);
    EXPECT_NE(server.Request(0).find("&hostname=a&"), std::string::npos);
    EXPECT_NE(server.Request(1).find("&hostname=b&"), std::string::npos);
    EXPECT_NE(server.Request(2).find("&hostname=c&"), std::string::npos);
    ASSERT_EQ(Rows().size(), 3u);
    for (const RowText& row : Rows()) EXPECT_EQ(row.status, "Updated") << row.caption;
    for (const char* key : kHosts) EXPECT_EQ(ReadIni(key, "account"), "acct") << key;
    EXPECT_TRUE(frmORBU->tmrGetIP->Enabled());

    // Once the update is over, the same command is given.
    CancelDialogWhenShown(dialogShown);
    SelectRow(kSelected);
    Give(command.kind);
    EXPECT_TRUE(PumpUntil([&] { return Ran(command.kind); }));
    EXPECT_EQ(PleaseWaitBoxes(), 1);
}

INSTANTIATE_TEST_SUITE_P(Commands, BusyTest, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<Command>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

}  // namespace
