// The update exchange of one host against the scripted service.
#include "AppFixture.h"

#include "core/Base64.h"
#include "core/ValueText.h"
#include "platform/SystemError.h"
#include "settings/IniFiles.h"
#include "settings/Protect.h"

namespace {
const char kKey[] = "home.dns.example";

std::string Stamp(double t) { return FormatTimeStamp(t, SettingsDecimalSeparator()); }
}  // namespace

// The host is up to date at start (Cable/DSL gives 10.0.0.1), so the first tick leaves it alone
// and the test runs the exchange itself.
class UpdateHostTest : public AppTest {
protected:
    void Prepare(ScriptedServer& server) {
        AddHostSection(kKey);
        WriteIni(kKey, "updated", "1");
        WriteIni(kKey, "ip", "10.0.0.1");
        WriteIni(kKey, "lasttry", Stamp(now));
        WriteIni(kKey, "message", "previous message");
        StartCable(server);
        ASSERT_EQ(server.RequestCount(), 0u);
        now += 0.25;
    }
};

// What each reply and failure means is the protocol's (core/UpdateProtocol, its table test); here
// each kind reaches the row and the record: a known code, the previous message kept, no code,
// and every way the request fails.
TEST_F(UpdateHostTest, ReplyTable) {
    struct Case {
        const char* name;
        std::function<Step(unsigned short refusing)> step;
        bool refused;
        const char* status;
        const char* message;
        const char* updated;
    };
    const std::string pointed = "Host Now Points To 10.0.0.1";
    const Case cases[] = {
        {"1015 lower-case tags", [](unsigned short) { return Step::Reply(HttpReply(200, Page("1015"))); }, false,
         "Updated", "Host Now Points To 10.0.0.1", "1"},
        {"1002", [](unsigned short) { return Step::Reply(HttpReply(200, "<HTML><TITLE>1002</TITLE></HTML>")); }, false,
         "Not Updated", "Incorrect Password", "0"},
        {"blank before 1015", [](unsigned short) { return Step::Reply(HttpReply(200, Page(" 1015"))); }, false,
         "Updated", "previous message", "1"},
        {"no title", [](unsigned short) { return Step::Reply(HttpReply(200, "1015")); }, false, "Not Updated",
         "previous message", "0"},
        {"302 with 1015",
         [](unsigned short) { return Step::Reply(HttpReply(302, Page("1015"), "Location: http://127.0.0.1/x\r\n")); },
         false, "Not Updated", "Error Connecting To Server", "0"},
        {"200 with Location",
         [](unsigned short) { return Step::Reply(HttpReply(200, Page("1015"), "Location: http://127.0.0.1/x\r\n")); },
         false, "Not Updated", "Error Connecting To Server", "0"},
        {"500", [](unsigned short) { return Step::Reply(HttpReply(500, Page("1015"))); }, false, "Not Updated",
         "Error Connecting To Server", "0"},
        {"cut off", [](unsigned short) { return Step::Reply(HttpReply(200, Page("1015"))).CutAfter(60); }, false,
         "Not Updated", "Error Connecting To Server", "0"},
        {"never answers", [](unsigned short) { return Step::NeverAnswer(); }, false, "Not Updated",
         "Error Connecting To Server", "0"},
        {"refused", nullptr, true, "Not Updated", "Error Connecting To Server", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server;
        if (c.step) server.Add(c.step(0));
        Prepare(server);
        if (c.refused) WriteIni("config", "updatehost", "127.0.0.1:" + std::to_string(orbu::test::RefusingPort()));
        frmORBU->HTTP->ReadTimeout = 700;
        frmORBU->UpdateHost(kKey);
        EXPECT_EQ(server.RequestCount(), c.refused ? 0u : 1u);
        EXPECT_EQ(Rows(), (std::vector<RowText>{{kKey, c.status, c.message}}));
        EXPECT_EQ(ReadIni(kKey, "ip"), "10.0.0.1");
        EXPECT_EQ(ReadIni(kKey, "lasttry"), Stamp(now));
        EXPECT_EQ(ReadIni(kKey, "message"), c.message);
        EXPECT_EQ(ReadIni(kKey, "updated"), c.updated);
        Stop();
        DeleteFileA(iniPath.c_str());
    }
}

// A bad update host setting and a password that this account cannot decrypt (a settings file
// from another machine) are no network failures: each row says what to do, nothing is sent,
// and the host is recorded as not updated.
TEST_F(UpdateHostTest, FailuresBeforeTheRequestSayWhatToDo) {
    const std::string badHost = "Update host setting is invalid - check updatehost in ORBU.INI";
    const std::string badPassword = "Password cannot be read on this account - edit the host and enter the password again";
    struct Case {
        const char* name;
        const char* setting;   // written to "updatehost" when not null
        std::string password;  // written to the host's "password" when not empty
        std::string message;
        std::string cause;     // what the log line's cause says
    };
    const std::string refused = R"(cause="The stored password cannot be read)";
    const Case cases[] = {
        {"a blank inside the host", "dyn example", "", badHost, R"(cause="the updatehost value 'dyn example' names no endpoint")"},
        {"a character no host name holds", "dyn.example!", "", badHost, "dyn.example!"},
        {"port 0", "127.0.0.1:0", "", badHost, "127.0.0.1:0"},
        {"port out of range", "127.0.0.1:65536", "", badHost, "127.0.0.1:65536"},
        {"port not a number", "127.0.0.1:http", "", badHost, "127.0.0.1:http"},
        {"user info", "me@127.0.0.1", "", badHost, "me@127.0.0.1"},
        {"another scheme", "ftp://127.0.0.1", "", badHost, "ftp://127.0.0.1"},
        // The decryption's refusal comes along as a Windows error.
        {"a blob from another account", nullptr, "dpapi:" + Base64Encode("a blob this account never made"),
         badPassword, refused + " (error "},
        {"a damaged protected value", nullptr, "dpapi:not base64!", badPassword, refused + "\""},
        // The setting is looked at first: it is wrong for every host.
        {"both", "dyn example", "dpapi:not base64!", badHost, "dyn example"},
    };
    ScriptedServer server({Step::Reply(HttpReply(200, Page("1015")))});
    Prepare(server);
    const std::string goodHost = ReadIni("config", "updatehost");
    const std::string goodPassword = ReadIni(kKey, "password");
    TListItem* row = frmORBU->lvHosts->Item(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an updated host, so that what it leaves is its own doing.
        frmORBU->ShowHostState(row, {true, "previous message"});
        WriteIni(kKey, "message", "previous message");
        WriteIni(kKey, "updated", "1");
        WriteIni("config", "updatehost", c.setting ? c.setting : goodHost);
        WriteIni(kKey, "password", c.password.empty() ? goodPassword : c.password);
        now += 0.01;
        frmORBU->UpdateHost(kKey);
        EXPECT_EQ(Rows(), (std::vector<RowText>{{kKey, "Not Updated", c.message}}));
        EXPECT_EQ(ReadIni(kKey, "ip"), "10.0.0.1");
        EXPECT_EQ(ReadIni(kKey, "lasttry"), Stamp(now));
        EXPECT_EQ(ReadIni(kKey, "message"), c.message);
        EXPECT_EQ(ReadIni(kKey, "updated"), "0");
        const std::string log = LogText();
        const std::string line = log.substr(log.rfind("update " + std::string(kKey)));
        EXPECT_NE(line.find("message=\"" + c.message + "\" not updated "), std::string::npos) << line;
        EXPECT_NE(line.find(c.cause), std::string::npos) << line;
    }
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(server.ConnectionCount(), 0u);
    // The same host with its own settings back goes through.
    WriteIni("config", "updatehost", goodHost);
    WriteIni(kKey, "password", goodPassword);
    frmORBU->UpdateHost(kKey);
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(Rows(), (std::vector<RowText>{{kKey, "Updated", "Host Now Points To 10.0.0.1"}}));
}

// The row keeps its one message for a failed request; the log gets the Winsock error behind it.
TEST_F(UpdateHostTest, AFailedRequestLogsItsSystemCause) {
    ScriptedServer server;
    Prepare(server);
    WriteIni("config", "updatehost", "127.0.0.1:" + std::to_string(orbu::test::RefusingPort()));
    frmORBU->UpdateHost(kKey);
    EXPECT_EQ(Rows(), (std::vector<RowText>{{kKey, "Not Updated", "Error Connecting To Server"}}));
    const std::string log = LogText();
    const std::string line = log.substr(log.rfind("update " + std::string(kKey)));
    EXPECT_NE(line.find("(error 10061: " + SystemErrorText(10061) + ")\""), std::string::npos) << line;
}

TEST_F(UpdateHostTest, ExactRequestAndEncodedPassword) {
    ScriptedServer server({Step::Reply(HttpReply(200, Page("1015")))});
    Prepare(server);
    const std::string password = "a&b=c#d e\\f\xE9";
    WriteIni(kKey, "password", password);
    WriteIni(kKey, "account", "me@home");
    frmORBU->UpdateHost(kKey);
    ASSERT_TRUE(server.WaitForRequests(1, 5s));
    EXPECT_EQ(server.Request(0),
              "GET /cgi-bin/cgi_updateip.exe?accountname=me%40home&password=a%26b%3Dc%23d%20e%5Cf%E9"
              "&hostname=home&domainname=dns.example&ipaddress=10.0.0.1 HTTP/1.1\r\n"
              "Content-Type: text/html\r\n"
              "Host: " + server.HostPort() + "\r\n"
              "Accept: text/html, */*\r\n"
              "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n");
    // The query decodes back to the very bytes of the password.
    std::string query = server.Request(0);
    size_t from = query.find("password=") + 9;
    std::string encoded = query.substr(from, query.find('&', from) - from), decoded;
    for (size_t i = 0; i < encoded.size(); ++i)
        if (encoded[i] == '%') {
            decoded += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            decoded += encoded[i];
    EXPECT_EQ(decoded, password);
}

TEST_F(UpdateHostTest, DefaultsAndEmptyAddress) {
    ScriptedServer server({Step::Reply(HttpReply(200, Page("1015")))});
    Prepare(server);
    WritePrivateProfileStringA(kKey, "account", nullptr, iniPath.c_str());
    frmORBU->tmrGetIP->SetEnabled(false);  // a changed address must not run a tick here
    SetAddress("");
    frmORBU->UpdateHost(kKey);
    ASSERT_TRUE(server.WaitForRequests(1, 5s));
    EXPECT_NE(server.Request(0).find("?accountname=none&password=secret&"), std::string::npos);
    EXPECT_NE(server.Request(0).find("&ipaddress= HTTP/1.1\r\n"), std::string::npos);
    EXPECT_EQ(Rows()[0].message, "Host Now Points To ");
}

TEST_F(UpdateHostTest, NoRowAndDuplicateRows) {
    ScriptedServer server({Step::Reply(HttpReply(200, Page("1002")))});
    Prepare(server);
    std::string before = IniText();
    frmORBU->UpdateHost("other.dns.example");
    frmORBU->UpdateHost("HOME.dns.example");  // rows match with case
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(IniText(), before);

    TListItem* twin = frmORBU->lvHosts->Add();
    twin->SetCaption(kKey);
    twin->AddSubItem("twin status");
    twin->AddSubItem("twin message");
    TListItem* first = frmORBU->lvHosts->Item(0);
    TListItem* second = frmORBU->lvHosts->Item(1);
    std::string secondMessage = second->SubItem(1);
    frmORBU->UpdateHost(kKey);
    EXPECT_EQ(first->SubItem(1), "Incorrect Password");
    EXPECT_EQ(second->SubItem(1), secondMessage);
}

TEST_F(UpdateHostTest, LoopbackMarksWithoutRequest) {
    ScriptedServer server;
    Prepare(server);
    WriteIni(kKey, "updated", "0");
    WriteIni(kKey, "message", "Error Connecting To Server");
    frmORBU->tmrGetIP->SetEnabled(false);
    SetAddress("127.0.0.1");
    auto rowsBefore = Rows();
    frmORBU->UpdateHost(kKey);
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(Rows(), rowsBefore);
    EXPECT_EQ(ReadIni(kKey, "updated"), "1");
    EXPECT_EQ(ReadIni(kKey, "ip"), "127.0.0.1");
    EXPECT_EQ(ReadIni(kKey, "lasttry"), Stamp(now));
    EXPECT_EQ(ReadIni(kKey, "message"), "Error Connecting To Server");
}

TEST_F(UpdateHostTest, CookieReturnedAndConnectionKept) {
    ScriptedServer server({Step::Reply(HttpReply(200, Page("1015"), "Set-Cookie: sid=abc123; Path=/\r\n")),
                           Step::Reply(HttpReply(200, Page("1015")))});
    Prepare(server);
    frmORBU->UpdateHost(kKey);
    frmORBU->UpdateHost(kKey);
    ASSERT_TRUE(server.WaitForRequests(2, 5s));
    EXPECT_EQ(server.Request(0).find("Cookie:"), std::string::npos);
    EXPECT_NE(server.Request(1).find("\r\nCookie: sid=abc123\r\n\r\n"), std::string::npos);
    EXPECT_EQ(server.ConnectionCount(), 1u);
}

TEST_F(UpdateHostTest, ProtectedPasswordTravelsPlainAndIsNeverStoredPlain) {
    ScriptedServer server({Step::Reply(HttpReply(200, Page("1015"))), Step::Reply(HttpReply(200, Page("1015")))});
    Prepare(server);
    WriteIni(kKey, "password", ProtectPassword("Sup3rSecret"));
    frmORBU->UpdateHost(kKey);
    ASSERT_TRUE(server.WaitForRequests(1, 5s));
    EXPECT_NE(server.Request(0).find("&password=Sup3rSecret&"), std::string::npos);
    EXPECT_EQ(IniText().find("Sup3rSecret"), std::string::npos);
    // A plain value is used as it stands.
    WriteIni(kKey, "password", "plain-pw");
    frmORBU->UpdateHost(kKey);
    ASSERT_TRUE(server.WaitForRequests(2, 5s));
    EXPECT_NE(server.Request(1).find("&password=plain-pw&"), std::string::npos);
}

TEST_F(UpdateHostTest, RefusedWriteReachesTheCallerAndStopsTheRecording) {
    // The file becomes unwritable while the reply is on its way, as when another program opens it.
    auto gate = std::make_shared<Gate>();
    ScriptedServer server({Step::Reply(HttpReply(200, Page("1002"))).WaitFor(gate)});
    Prepare(server);
    std::string before = IniText();
    HANDLE hold = INVALID_HANDLE_VALUE;
    Later([&] {
        hold = CreateFileA(iniPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        gate->Open();
    }, 50);
    try {
        frmORBU->UpdateHost(kKey);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message().rfind("Unable to write to ", 0), 0u);
    }
    ASSERT_NE(hold, INVALID_HANDLE_VALUE);
    CloseHandle(hold);
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(IniText(), before);
    // The message came in; the status change after the failed writes did not happen.
    EXPECT_EQ(Rows()[0].message, "Incorrect Password");
    EXPECT_EQ(Rows()[0].status, "Updated");
}

// The host's state is the window's own: what a row's texts show is never read back, neither for
// the record nor for the tray.
TEST_F(UpdateHostTest, TheRecordComesFromTheHostsStateNotFromTheRowsTexts) {
    const std::string other = "other.dns.example";
    ScriptedServer server({Step::Reply(HttpReply(200, Page("9999"))), Step::Reply(HttpReply(200, Page("1015")))});
    AddHostSection(other);
    WriteIni(other, "updated", "1");
    WriteIni(other, "ip", "10.0.0.1");
    WriteIni(other, "lasttry", Stamp(now));
    Prepare(server);
    ASSERT_EQ(frmORBU->Tray->HintLine(), "2 of 2 hosts updated");
    TListItem* row = Row(kKey);
    ASSERT_NE(row, nullptr);
    row->SetSubItem(1, "text drawn over the row");
    frmORBU->UpdateHost(kKey);
    ASSERT_EQ(server.RequestCount(), 1u);
    // An unknown code keeps the message the host had: the one it was loaded with.
    EXPECT_EQ(ReadIni(kKey, "message"), "previous message");
    EXPECT_EQ(Row(kKey)->SubItem(1), "previous message");
    EXPECT_EQ(frmORBU->Tray->HintLine(), "1 of 2 hosts updated");
    // A status text drawn over the row does not count either.
    row->SetSubItem(0, "Updated");
    TListItem* otherRow = Row(other);
    otherRow->SetSubItem(0, "Not Updated");
    frmORBU->UpdateHost(other);
    ASSERT_EQ(server.RequestCount(), 2u);
    EXPECT_EQ(frmORBU->Tray->HintLine(), "1 of 2 hosts updated");
    EXPECT_TRUE(frmORBU->TrayWarning());
}
