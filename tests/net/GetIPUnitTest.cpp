#include "detect/GetIPUnit.h"

#include "core/Address.h"
#include "platform/net/IdAntiFreeze.h"

#include "ScriptedServer.h"
#include "TestWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

using namespace std::chrono_literals;
using namespace orbu::test;

namespace {

// Gives each echo test a fresh client, so no cookie or kept connection passes from one test to the
// next. The 5 s limits only end a broken run.
struct DetectFixture : ::testing::Test {
    void SetUp() override {
        GetIPUnitInitialize();
        IPHTTP()->ConnectTimeout = 5000;
        IPHTTP()->ReadTimeout = 5000;
    }
    void TearDown() override {
        GetIPUnitFinalize();
        SetRasApiForTest(nullptr);
        SetHostResolverForTest(nullptr);
    }
    void PointAt(const ScriptedServer& server) { echo = server.Endpoint(); }
    http::Endpoint echo;  // the echo endpoint that detection is given
};

// The whole request, byte for byte, so header order counts too. Host carries the port because the
// server does not listen on 80, and the last CRLF is the blank line that ends the headers.
std::string EchoRequest(unsigned short port, const std::string& cookie = {}) {
    return "GET /api/getip.cfm HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n" +
           (cookie.empty() ? "" : "Cookie: " + cookie + "\r\n") + "\r\n";
}

TEST_F(DetectFixture, EchoRepliesAndTheirResults) {
    const std::string page = "<html><head><title>Login</title></head><body>Sign in</body></html>";
    // A successful but empty reply gives an empty string, not the placeholder. The 404, 500 and
    // redirect rows carry a good address in the body, so they show that the status decides and not
    // the text. The chunked row joins 4 bytes "203." and 7 bytes "0.113.7" into one address.
    struct C { const char* name; std::vector<Step> steps; const char* address; } cases[] = {
        {"200 with an address", {Step::Reply(HttpReply(200, "203.0.113.7"))}, "203.0.113.7"},
        {"trailing line break trimmed", {Step::Reply(HttpReply(200, "203.0.113.7\r\n"))}, "203.0.113.7"},
        {"200 empty", {Step::Reply(HttpReply(200, ""))}, ""},
        {"204", {Step::Reply("HTTP/1.1 204 No Content\r\n\r\n")}, ""},
        {"404", {Step::Reply(HttpReply(404, "203.0.113.7"))}, "127.0.0.1"},
        {"500", {Step::Reply(HttpReply(500, "203.0.113.7"))}, "127.0.0.1"},
        {"302 not followed", {Step::Reply(HttpReply(302, "203.0.113.7", "Location: http://127.0.0.1/\r\n")),
                              Step::Reply(HttpReply(200, "198.51.100.1"))}, "127.0.0.1"},
        {"200 with Location", {Step::Reply(HttpReply(200, "203.0.113.7", "Location: /elsewhere\r\n"))}, "127.0.0.1"},
        {"chunked", {Step::Reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n203.\r\n7\r\n0.113.7\r\n0\r\n\r\n")},
         "203.0.113.7"},
        {"close-delimited", {Step::Reply("HTTP/1.1 200 OK\r\n\r\n203.0.113.7").ThenClose()}, "203.0.113.7"},
        {"100 then 200", {Step::Reply("HTTP/1.1 100 Continue\r\n\r\n" + HttpReply(200, "203.0.113.7"))}, "203.0.113.7"},
        {"an HTML page", {Step::Reply(HttpReply(200, page, "Content-Type: text/html\r\n"))}, "127.0.0.1"},
        {"cut off mid-body", {Step::Reply(HttpReply(200, "203.0.113.7")).CutAfter(43)}, "127.0.0.1"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.steps);
        PointAt(server);
        EXPECT_EQ(GetExternalIP(echo), c.address);
        // Exactly one request per row: a redirect that was followed would fetch the second
        // scripted reply and count two.
        EXPECT_EQ(server.RequestCount(), 1u);
    }
    echo = {false, "127.0.0.1", orbu::test::RefusingPort()};
    EXPECT_EQ(GetExternalIP(echo), "127.0.0.1") << "refused connection";
}

TEST_F(DetectFixture, ExactEchoRequestAndCookieOnTheNext) {
    // The Path attribute covers /api/getip.cfm, so the cookie applies to the next request, which
    // carries geo=eu without the attribute.
    ScriptedServer server({Step::Reply(HttpReply(200, "203.0.113.7", "Set-Cookie: geo=eu; Path=/api\r\n")),
                           Step::Reply(HttpReply(200, "203.0.113.8"))});
    PointAt(server);
    EXPECT_EQ(GetExternalIP(echo), "203.0.113.7");
    EXPECT_EQ(GetExternalIP(echo), "203.0.113.8");
    ASSERT_TRUE(server.WaitForRequests(2, 5s));
    EXPECT_EQ(server.Request(0), EchoRequest(server.Port()));
    EXPECT_EQ(server.Request(1), EchoRequest(server.Port(), "geo=eu"));
}

TEST_F(DetectFixture, ConnectionKeptOpenIsReusedAClosedOneReopened) {
    // In the last row the server closes without announcing it, so the client learns of it only
    // afterwards and must still deliver the second address over a new connection.
    struct C { const char* name; Step first; std::size_t connections; } cases[] = {
        {"kept open", Step::Reply(HttpReply(200, "203.0.113.7")), 1},
        {"closed by the server", Step::Reply(HttpReply(200, "203.0.113.7", "Connection: close\r\n")).ThenClose(), 2},
        {"closed while idle", Step::Reply(HttpReply(200, "203.0.113.7")).ThenClose(), 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({c.first, Step::Reply(HttpReply(200, "203.0.113.9"))});
        PointAt(server);
        EXPECT_EQ(GetExternalIP(echo), "203.0.113.7");
        EXPECT_EQ(GetExternalIP(echo), "203.0.113.9");
        EXPECT_EQ(server.ConnectionCount(), c.connections);
    }
}

// A setting that names no endpoint: nothing is sent.
TEST_F(DetectFixture, NoEchoEndpointGivesThePlaceholder) {
    EXPECT_EQ(GetExternalIP(std::nullopt), "127.0.0.1");
    // SetUp made this client, so an unconnected state shows that no connection was left by the
    // call.
    EXPECT_FALSE(IPHTTP()->Connected());
}

// The server holds its reply until the gate opens, and the gate opens only after the window has
// handled both a posted message and a timer. If the wait did not handle messages, the call would
// run into the read time-out and give the placeholder.
TEST_F(DetectFixture, WhileTheEchoWaitsMessagesAreHandledAndTheRequestIsPending) {
    auto gate = std::make_shared<Gate>();
    ScriptedServer server({Step::Reply(HttpReply(200, "203.0.113.7")).WaitFor(gate)});
    PointAt(server);
    TestWindow window;
    bool posted = false, timer = false;
    std::string nested = "not called";
    bool pendingSeen = false;
    window.OnMessage = [&](UINT msg, WPARAM) {
        if (msg == WM_APP && !posted) {
            // Set before the nested call, so a further WM_APP handled during it could not start
            // another one.
            posted = true;
            pendingSeen = EchoRequestPending();
            nested = GetExternalIP(echo);   // must not start a second request on the busy client
        }
        if (msg == WM_TIMER) timer = true;
        if (posted && timer) gate->Open();
    };
    // Queued before the request starts; nothing on this thread handles it until the echo wait
    // does.
    PostMessageA(window.Handle(), WM_APP, 0, 0);
    SetTimer(window.Handle(), 1, 10, nullptr);
    EXPECT_FALSE(EchoRequestPending());
    EXPECT_EQ(GetExternalIP(echo), "203.0.113.7");
    EXPECT_TRUE(posted);
    EXPECT_TRUE(timer);
    EXPECT_TRUE(pendingSeen);
    EXPECT_EQ(nested, "127.0.0.1");
    // The nested call got the placeholder without reaching the server; only the outer request did.
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_FALSE(EchoRequestPending());
}

TEST_F(DetectFixture, ConnectThatNeverCompletesGivesThePlaceholder) {
    orbu::test::UnansweredListener listener;
    echo = listener.Endpoint();
    IPHTTP()->ConnectTimeout = 700;
    EXPECT_EQ(GetExternalIP(echo), "127.0.0.1");
}

// Uses no fixture because it checks the state before start-up. Its first line therefore also fails
// if an earlier test left the client behind.
TEST(GetIPUnitLifecycle, StartUpAndShutdownOrderAndTwice) {
    EXPECT_EQ(IPHTTP(), nullptr);
    GetIPUnitInitialize();
    ASSERT_NE(IPHTTP(), nullptr);
    ASSERT_NE(TIdAntiFreeze::Instance(), nullptr);
    EXPECT_TRUE(TIdAntiFreeze::Instance()->Active);
    EXPECT_EQ(TIdAntiFreeze::Instance()->IdleTimeOut, 250u);
    // An empty content type matches the echo request expected above, which has no Content-Type
    // line.
    EXPECT_EQ(IPHTTP()->Request.ContentType, "");
    GetIPUnitFinalize();
    EXPECT_EQ(IPHTTP(), nullptr);
    EXPECT_EQ(TIdAntiFreeze::Instance(), nullptr);
    // A second shutdown must do no harm, and detection afterwards must cope with having no client.
    GetIPUnitFinalize();
    EXPECT_EQ(GetExternalIP(http::Endpoint{false, "127.0.0.1", 1}), "127.0.0.1");
}

// --- Modem, through the RAS seam ---

struct FakeRas {
    // The first five fields are the answers the fakes give, set by each row.
    DWORD enumResult = 0;
    DWORD count = 0;
    DWORD projectionResult = 0;
    DWORD dwError = 0;
    char address[16] = "";
    // What the program passed.
    DWORD enumDwSize = 0, enumCb = 0, projDwSize = 0, projCb = 0;
    int projection = 0;
    ras::HRASCONN projectedHandle = nullptr;
    int projectionCalls = 0;
};
// The fakes are plain functions with no context argument, so they share their answers and records
// with the test through this global.
FakeRas GFake;
// An arbitrary value that is only compared, never dereferenced.
const ras::HRASCONN kHandle = reinterpret_cast<ras::HRASCONN>(0x1234);

DWORD WINAPI FakeEnum(ras::RASCONN* conn, LPDWORD cb, LPDWORD count) {
    GFake.enumDwSize = conn->dwSize;
    GFake.enumCb = *cb;
    *count = GFake.count;
    // Fills one entry even when count is 2, because the caller's buffer has room for just one.
    if (GFake.count > 0) conn->hrasconn = kHandle;
    return GFake.enumResult;
}

DWORD WINAPI FakeProjection(ras::HRASCONN h, int projection, LPVOID record, LPDWORD cb) {
    ++GFake.projectionCalls;
    auto* ip = static_cast<ras::RASPPPIP*>(record);
    GFake.projDwSize = ip->dwSize;
    GFake.projCb = *cb;
    GFake.projection = projection;
    GFake.projectedHandle = h;
    // The record has an error field apart from the function's return value; the rows set one at a
    // time to show that either alone rejects the address.
    ip->dwError = GFake.dwError;
    std::memcpy(ip->szIpAddress, GFake.address, sizeof(ip->szIpAddress));
    return GFake.projectionResult;
}

TEST(GetModemIP, ThroughTheRasSeam) {
    // Every failing row but the last supplies a good address, so the placeholder there can come
    // only from the error or the count.
    struct C { const char* name; DWORD enumResult, count, projectionResult, dwError; const char* address; const char* result; } cases[] = {
        {"a good address", 0, 1, 0, 0, "10.64.1.2", "10.64.1.2"},
        {"no connection", 0, 0, 0, 0, "10.64.1.2", "127.0.0.1"},
        {"two connections: buffer too small", 603, 2, 0, 0, "10.64.1.2", "127.0.0.1"},
        {"projection error", 0, 1, 731, 0, "10.64.1.2", "127.0.0.1"},
        {"dwError set", 0, 1, 0, 720, "10.64.1.2", "127.0.0.1"},
        {"no valid address in the field", 0, 1, 0, 0, "", "127.0.0.1"},
    };
    RasApi api{&FakeEnum, &FakeProjection};
    SetRasApiForTest(&api);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the call count and the recorded arguments, which would otherwise carry over from
        // the row before.
        GFake = FakeRas{};
        GFake.enumResult = c.enumResult;
        GFake.count = c.count;
        GFake.projectionResult = c.projectionResult;
        GFake.dwError = c.dwError;
        std::strncpy(GFake.address, c.address, sizeof(GFake.address) - 1);
        EXPECT_EQ(GetModemIP(), c.result);
        EXPECT_EQ(GFake.enumDwSize, 412u);
        EXPECT_EQ(GFake.enumCb, 412u);
        // The address may be asked for only after a successful enumeration that found a
        // connection. With result 603 and count 2 this is false, so no projection call is allowed.
        bool projected = c.enumResult == 0 && c.count > 0;
        EXPECT_EQ(GFake.projectionCalls, projected ? 1 : 0);
        if (projected) {
            EXPECT_EQ(GFake.projDwSize, 24u);
            EXPECT_EQ(GFake.projCb, 24u);
            EXPECT_EQ(GFake.projection, 0x8021);
            EXPECT_EQ(GFake.projectedHandle, kHandle);
        }
    }
    // The seam was given the address of a local, so it is reset before that local goes out of
    // scope.
    SetRasApiForTest(nullptr);
}

// --- Cable/DSL, through the resolver seam ---

TEST(GetHostIP, ThroughTheResolverSeam) {
    using List = std::optional<std::vector<std::string>>;
    // The optional keeps two cases apart: an empty vector is a lookup that worked and found
    // nothing, nullopt one that failed. Both give the placeholder.
    struct C { const char* name; List addresses; const char* result; } cases[] = {
        {"two adapters: the last wins", List{{"192.168.1.5", "10.0.0.9"}}, "10.0.0.9"},
        {"one", List{{"192.168.1.5"}}, "192.168.1.5"},
        {"none", List{std::vector<std::string>{}}, "127.0.0.1"},
        {"failed lookup", std::nullopt, "127.0.0.1"},
    };
    for (const auto& c : cases) {
        List addresses = c.addresses;
        // Captures its own copy of the list, so the resolver does not depend on the loop's
        // variables.
        SetHostResolverForTest([addresses] { return addresses; });
        EXPECT_EQ(GetHostIP(), c.result) << c.name;
    }
    SetHostResolverForTest(nullptr);
}

// The address depends on the machine, so only its form is checked.
TEST(GetHostIP, RealLookupGivesAnAddress) {
    GetIPUnitInitialize();
    std::string address = GetHostIP();
    GetIPUnitFinalize();
    EXPECT_TRUE(IsDottedIPv4(address)) << address;
}

}  // namespace
