// Servers that trickle, stall, flood or break the rules, against both requests of the program:
// every row ends in its outcome within its time bound. The deadlines are scaled down here (the
// program's are 60 s for the update and 15 s for the echo); what the rows show is that no
// pacing of bytes renews a deadline and no flood outgrows a limit.
#include "detect/GetIPUnit.h"
#include "platform/net/IdAntiFreeze.h"
#include "platform/net/IdHTTP.h"

#include "ScriptedServer.h"
#include "TestWindow.h"
#include "Transports.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace orbu::test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr unsigned kDeadlineMs = 2500;
// Bounds are generous on purpose: they tell "ends at its deadline or limit" from "runs on for
// as long as the server likes" (a trickle here would last 10 s or more), not how fast we are.
constexpr auto kBound = std::chrono::milliseconds(kDeadlineMs) + 3500ms;

enum class Request { Update, Echo };
enum class Outcome { Body, Timeout, Failure };   // Echo: Timeout and Failure give the placeholder

struct Row {
    const char* name;
    Request request;
    std::vector<Step> steps;   // one per request
    Outcome outcome;
    std::string body = {};     // Outcome::Body: the update body, or the echo address
    int gets = 1;              // requests made in a row; the outcome is that of the last
    std::size_t maxRequestBytes = 0;    // when set: no request the server saw was larger
    std::size_t connections = 0;        // when set: connections the server accepted
};

std::string Head(const std::string& extra = {}) { return "HTTP/1.1 200 OK\r\n" + extra + "\r\n"; }

std::string Chunked(std::size_t size) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%zx", size);
    return std::string(hex) + "\r\n" + std::string(size, 'x') + "\r\n";
}

std::string Repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

std::string ManyCookies(int count, int round) {
    std::string headers;
    for (int i = 0; i < count; ++i)
        headers += "Set-Cookie: r" + std::to_string(round) + "n" + std::to_string(i) + "=v\r\n";
    return headers;
}

std::vector<Row> Rows() {
    const std::string page = "<html><title>1015</title></html>";
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n";
    std::vector<Row> rows = {
        {"trickled status line", Request::Update, {Step::Reply(HttpReply(200, page)).Trickle(200)}, Outcome::Timeout},
        {"trickled body", Request::Update, {Step::Reply(head + std::string(400, 'x')).Trickle(200, 20, head.size())},
         Outcome::Timeout},
        {"silent server", Request::Update, {Step::NeverAnswer()}, Outcome::Timeout},
        {"endless trickled headers", Request::Update, {Step::Reply("HTTP/1.1 200 OK\r\n").Trickle(100, 8).ThenEndless("X-A: b\r\n")},
         Outcome::Timeout},
        {"huge headers", Request::Update,
         {Step::Reply("HTTP/1.1 200 OK\r\n").ThenEndless(Repeat("X-Pad: 0123456789\r\n", 1000))},
         Outcome::Failure},
        {"one header line of 1 MB", Request::Update, {Step::Reply("HTTP/1.1 200 OK\r\nX: " + std::string(1 << 20, 'v'))},
         Outcome::Failure},
        {"endless body, close-delimited", Request::Update, {Step::Reply(Head()).ThenEndless(std::string(65536, 'b'))},
         Outcome::Failure},
        {"endless body, chunked", Request::Update,
         {Step::Reply(Head("Transfer-Encoding: chunked\r\n")).ThenEndless(Chunked(65536))}, Outcome::Failure},
        {"length beyond any body", Request::Update, {Step::Reply(Head("Content-Length: 99999999999\r\n"))},
         Outcome::Failure},
        {"broken chunking", Request::Update,
         {Step::Reply(Head("Transfer-Encoding: chunked\r\n") + "zz\r\nxx\r\n0\r\n\r\n")}, Outcome::Failure},
        {"chunk longer than it said", Request::Update,
         {Step::Reply(Head("Transfer-Encoding: chunked\r\n") + "2\r\nxyz\r\n0\r\n\r\n")}, Outcome::Failure},
        {"reset inside the reply", Request::Update, {Step::Reply(HttpReply(200, page)).CutAfter(30).ThenReset()},
         Outcome::Failure},
        {"reset before the reply", Request::Update, {Step::Reply("").ThenReset()}, Outcome::Failure},
        {"redirect", Request::Update, {Step::Reply(HttpReply(302, page, "Location: http://127.0.0.1/\r\n"))},
         Outcome::Failure},
        {"401", Request::Update, {Step::Reply(HttpReply(401, page, "WWW-Authenticate: Basic realm=\"x\"\r\n"))},
         Outcome::Failure},
        {"500", Request::Update, {Step::Reply(HttpReply(500, page))}, Outcome::Failure},
        // The second reply came unasked: the first is taken, the connection dropped, and the
        // next request goes out on a new one.
        {"pipelined replies", Request::Update,
         {Step::Reply(HttpReply(200, "first") + HttpReply(200, "unasked")), Step::Reply(HttpReply(200, "next"))},
         Outcome::Body, "next", 2, 0, 2},
        {"2000 new cookies on every reply", Request::Update, {}, Outcome::Body, page, 5, 600 + 8192},

        {"echo: trickled status line", Request::Echo, {Step::Reply(HttpReply(200, "203.0.113.9")).Trickle(200)},
         Outcome::Timeout},
        {"echo: trickled body", Request::Echo,
         {Step::Reply("HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n203.0.113.9" + std::string(29, ' ')).Trickle(200, 2, 40)},
         Outcome::Timeout},
        {"echo: silent server", Request::Echo, {Step::NeverAnswer()}, Outcome::Timeout},
        {"echo: endless body", Request::Echo, {Step::Reply(Head()).ThenEndless(std::string(65536, '1'))},
         Outcome::Failure},
        {"echo: reset", Request::Echo, {Step::Reply("HTTP/1.1 200 OK\r\n").ThenReset()}, Outcome::Failure},
        {"echo: 2000 new cookies on every reply", Request::Echo, {}, Outcome::Body, "203.0.113.9", 5, 600 + 8192},
    };
    for (Row& r : rows) {
        if (std::string(r.name).find("2000 new cookies") == std::string::npos) continue;
        std::string body = r.request == Request::Echo ? "203.0.113.9" : page;
        for (int round = 0; round < r.gets; ++round) r.steps.push_back(Step::Reply(HttpReply(200, body, ManyCookies(2000, round))));
    }
    return rows;
}

struct HostileReplies : ::testing::Test {
    void SetUp() override {
        GetIPUnitInitialize();   // the anti-freeze, and the echo client
        IPHTTP()->ReadTimeout = kDeadlineMs;
    }
    void TearDown() override { GetIPUnitFinalize(); }
    TestWindow window;
};

// Each row runs over plain HTTP and again inside TLS, where the same bytes reach the client
// through the stand-in's TLS front.
TEST_F(HostileReplies, EveryRowEndsInItsOutcomeWithinItsBound) {
    std::vector<std::pair<Row, Transport>> runs;
    for (const Row& row : Rows())
        for (Transport transport : kBothTransports) runs.emplace_back(row, transport);
    for (const auto& [row, transport] : runs) {
        SCOPED_TRACE(std::string(row.name) + ", " + TransportName(transport));
        ScriptedServer server(row.steps);
        Via via(transport, server);
        TIdHTTP update;
        update.Request.ContentType = "text/html";
        update.ReadTimeout = kDeadlineMs;
        IPHTTP()->Disconnect();
        IPHTTP()->CookieManager().Clear();

        Outcome outcome = Outcome::Body;
        std::string body;
        Clock::time_point start = Clock::now();
        for (int i = 0; i < row.gets; ++i) {
            outcome = Outcome::Body;
            if (row.request == Request::Echo) {
                body = GetExternalIP(via.Endpoint());
                if (body == "127.0.0.1") outcome = Outcome::Failure;
                continue;
            }
            try {
                body = update.Get(via.Endpoint(), "/cgi-bin/cgi_updateip.exe?hostname=h");
            } catch (const EIdReadTimeout&) {
                outcome = Outcome::Timeout;
            } catch (const EIdException&) {
                outcome = Outcome::Failure;
            }
        }
        auto took = Clock::now() - start;

        // The echo tells no failure from another: each gives the placeholder.
        Outcome expected = row.outcome;
        if (row.request == Request::Echo && expected == Outcome::Timeout) expected = Outcome::Failure;
        EXPECT_EQ(outcome, expected);
        if (row.outcome == Outcome::Body) {
            EXPECT_EQ(body, row.body);
        }
        EXPECT_LT(took, kBound * row.gets);
        if (row.outcome == Outcome::Timeout) {
            EXPECT_GE(took, std::chrono::milliseconds(kDeadlineMs) - 50ms) << "ended before its deadline";
        }
        if (row.maxRequestBytes) {
            for (const std::string& r : server.Requests()) EXPECT_LE(r.size(), row.maxRequestBytes);
            EXPECT_NE(server.Request(row.gets - 1).find("\r\nCookie: "), std::string::npos);
        }
        if (row.connections) {
            EXPECT_EQ(server.ConnectionCount(), row.connections);
        }
        EXPECT_FALSE(update.Busy());
        EXPECT_FALSE(EchoRequestPending());
    }
}

// The program's own deadlines, the figures the rows above are scaled from.
TEST_F(HostileReplies, TheProgramsDeadlines) {
    EXPECT_EQ(TIdHTTP().ReadTimeout, 60000u);
    EXPECT_EQ(TIdHTTP().ConnectTimeout, 120000u);
    EXPECT_EQ(kEchoDeadlineMs, 15000u);
    GetIPUnitFinalize();
    GetIPUnitInitialize();
    EXPECT_EQ(IPHTTP()->ReadTimeout, kEchoDeadlineMs);
}

// Bytes that keep coming faster than the anti-freeze's slice do not keep the window from its
// messages: they are still handled at least once a slice.
TEST_F(HostileReplies, MessagesAreHandledWhileBytesKeepComing) {
    const std::string reply = HttpReply(200, std::string(40, 'x'));
    ScriptedServer server({Step::Reply(reply).Trickle(20)});
    int handled = 0;
    window.OnMessage = [&](UINT msg, WPARAM) {
        if (msg != WM_APP) return;
        ++handled;
        if (handled < 3) PostMessageA(window.Handle(), WM_APP, 0, 0);
    };
    PostMessageA(window.Handle(), WM_APP, 0, 0);
    TIdHTTP http;
    http.ReadTimeout = 20000;
    EXPECT_EQ(http.Get(server.Endpoint(), "/"), std::string(40, 'x'));
    // About 1.6 s of bytes 20 ms apart: several slices, each of which handled the messages.
    EXPECT_EQ(handled, 3);
}

}  // namespace
