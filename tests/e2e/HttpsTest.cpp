// The real ORBU.exe with both endpoints set to https:// addresses of the stand-in's TLS front,
// which relays to the stand-in: the host updates byte for byte as over HTTP, and an endpoint
// whose certificate has expired gets no request at all, the row and the log saying so. The TLS
// libraries are loaded only once a connection needs them, never at a plain start.
#include "ProgramRun.h"
#include "StandIn.h"
#include "TlsFront.h"
#include "WindowDriver.h"

#include <gtest/gtest.h>

#include <psapi.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orbu::e2e {
namespace {

using standin::Endpoint;
using standin::StandIn;
using test::TlsListener;

constexpr auto kStart = 60s;   // a cold Wine start of the program
constexpr auto kStep = 20s;    // one exchange or window change

std::string ConfigText(const std::string& updateHost, const std::string& echoHost) {
    return "[config]\r\nupdatehost=" + updateHost + "\r\nechohost=" + echoHost +
           "\r\ndomains=home.example\r\nrbnmodem=0\r\nrbncabledsl=0\r\nrbnlan=1\r\n"
           "\r\n[alpha.home.example]\r\naccount=me\r\npassword=p&w 1\r\nhostname=alpha\r\ndomain=home.example\r\n"
           "updated=0\r\n";
}

// The DLLs loaded in the program's process now, their file names in lower case.
std::vector<std::string> LoadedModules(HANDLE process) {
    std::vector<HMODULE> modules(1024);
    DWORD needed = 0;
    if (!EnumProcessModules(process, modules.data(), static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &needed))
        return {};
    modules.resize(std::min<std::size_t>(needed / sizeof(HMODULE), modules.size()));
    std::vector<std::string> names;
    for (HMODULE m : modules) {
        char name[MAX_PATH] = {};
        const DWORD n = GetModuleBaseNameA(process, m, name, MAX_PATH);
        std::string text(name, n);
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        names.push_back(text);
    }
    return names;
}

bool Has(const std::vector<std::string>& modules, const std::string& name) {
    return std::find(modules.begin(), modules.end(), name) != modules.end();
}

TEST(EndToEnd, TheTlsLibrariesAreLoadedOnlyWhenAConnectionNeedsThem) {
    standin::Options options;
    options.echoIp = "203.0.113.7";
    StandIn service(options);
    TlsListener update(service.UpdatePort());

    TempFolder folder;
    ProgramRun run(folder, ConfigText(service.UpdateHost(), service.EchoHost()));
    const ProgramWindows w = ProgramWindows::Find(run, kStart, kStep);
    const HWND main = w.main;
    ASSERT_TRUE(main) << "main window not found";
    ASSERT_TRUE(w.list);
    RemoteListView list(run.Process(), w.list);

    // Started, detected and updated over plain HTTP: neither library is in the process.
    ASSERT_TRUE(service.WaitForCount(Endpoint::Update, 1, kStart));
    EXPECT_TRUE(PollUntil([&] { return list.Text(0, 1) == "Updated"; }, kStep)) << list.Text(0, 1);
    const auto plain = LoadedModules(run.Process());
    ASSERT_TRUE(Has(plain, "ws2_32.dll")) << "the program's modules could not be listed";
    EXPECT_FALSE(Has(plain, "secur32.dll"));
    EXPECT_FALSE(Has(plain, "crypt32.dll"));

    // The same host once more, now over HTTPS: the libraries come when the connection needs them.
    ASSERT_TRUE(WritePrivateProfileStringA("config", "updatehost", update.Setting().c_str(),
                                           folder.File("ORBU.INI").c_str()));
    ASSERT_TRUE(list.Select(0));
    ASSERT_TRUE(PostClick(ChildByText(main, "&Update Selected Host(s) Now")));
    ASSERT_TRUE(service.WaitForCount(Endpoint::Update, 2, kStep));
    EXPECT_GE(update.Stats().handshakes, 1u);
    const auto secure = LoadedModules(run.Process());
    EXPECT_TRUE(Has(secure, "secur32.dll"));
    EXPECT_TRUE(Has(secure, "crypt32.dll"));

    ASSERT_TRUE(PostMessageA(main, WM_CLOSE, 0, 0));
    ASSERT_TRUE(run.WaitExit(kStep));
}

TEST(EndToEnd, HostUpdatedOverHttpsAndNothingSentToAnExpiredCertificate) {
    standin::Options options;
    options.echoIp = "203.0.113.7";
    StandIn service(options);
    TlsListener update(service.UpdatePort());
    TlsListener echo(service.EchoPort());
    TlsListener expired(service.UpdatePort(), "expired");

    TempFolder folder;
    ProgramRun run(folder, ConfigText(update.Setting(), echo.Setting()));
    const ProgramWindows w = ProgramWindows::Find(run, kStart, kStep);
    const HWND main = w.main;
    ASSERT_TRUE(main) << "main window not found";
    ASSERT_TRUE(w.list);
    RemoteListView list(run.Process(), w.list);

    // The echo request and the update, each inside TLS, each as it would be over HTTP but for
    // the Host header, which names the address as configured.
    ASSERT_TRUE(service.WaitForCount(Endpoint::Update, 1, kStart));
    const auto echoes = service.Requests(Endpoint::Echo);
    ASSERT_FALSE(echoes.empty());
    EXPECT_EQ(echoes.front().head, "GET /api/getip.cfm HTTP/1.1\r\nHost: localhost:" + std::to_string(echo.Port()) +
                                       "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy "
                                       "Library)\r\n\r\n");
    EXPECT_EQ(service.Requests(Endpoint::Update).front().head,
              "GET /cgi-bin/cgi_updateip.exe?accountname=me&password=p%26w%201&hostname=alpha&domainname=home.example"
              "&ipaddress=203.0.113.7 HTTP/1.1\r\nContent-Type: text/html\r\nHost: localhost:" +
                  std::to_string(update.Port()) +
                  "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n");
    EXPECT_TRUE(PollUntil([&] { return list.Text(0, 1) == "Updated"; }, kStep)) << list.Text(0, 1);
    EXPECT_EQ(list.Text(0, 2), "Host Now Points To 203.0.113.7");
    EXPECT_GE(update.Stats().handshakes, 1u);

    // The update endpoint now presents an expired certificate: the update-now command fails to
    // connect, and the stand-in behind it sees no request.
    ASSERT_TRUE(WritePrivateProfileStringA("config", "updatehost", expired.Setting().c_str(),
                                           folder.File("ORBU.INI").c_str()));
    ASSERT_TRUE(list.Select(0));
    ASSERT_TRUE(PostClick(ChildByText(main, "&Update Selected Host(s) Now")));
    EXPECT_TRUE(PollUntil([&] { return list.Text(0, 2) == "Error Connecting To Server"; }, kStep)) << list.Text(0, 2);
    EXPECT_EQ(list.Text(0, 1), "Not Updated");
    EXPECT_GE(expired.Stats().connections, 1u);
    EXPECT_EQ(expired.Stats().requestBytes, 0u);
    EXPECT_EQ(service.Count(Endpoint::Update), 1u);

    ASSERT_TRUE(PostMessageA(main, WM_CLOSE, 0, 0));
    ASSERT_TRUE(run.WaitExit(kStep));
    EXPECT_EQ(run.Ini().Get("alpha.home.example", "updated"), "0");
    EXPECT_EQ(run.Ini().Get("alpha.home.example", "message"), "Error Connecting To Server");
    const std::string log = orbu::test::ReadBytes(folder.File("ORBU.log"));
    EXPECT_NE(log.find("cause=\"Certificate of localhost refused: it has expired or is not valid yet.\""),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("p&w 1"), std::string::npos) << "a password in the log";
}

}  // namespace
}  // namespace orbu::e2e
