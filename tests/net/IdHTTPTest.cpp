#include "platform/net/IdAntiFreeze.h"
#include "platform/net/IdHTTP.h"
#include "platform/SystemError.h"

#include "ScriptedServer.h"
#include "TestWindow.h"
#include "Transports.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;
using namespace orbu::test;

namespace {

const char* kUpdatePath = "/cgi-bin/cgi_updateip.exe?accountname=me&password=a%26b%3D&hostname=h&domainname=d&ipaddress=1.2.3.4";

std::string UpdateRequest(const std::string& hostHeader, const std::string& cookie = {}) {
    return std::string("GET ") + kUpdatePath + " HTTP/1.1\r\nContent-Type: text/html\r\nHost: " + hostHeader +
           "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n" +
           (cookie.empty() ? "" : "Cookie: " + cookie + "\r\n") + "\r\n";
}

TEST(IdHTTP, UpdateStyleRequestBytesOnAnotherPort) {
    ScriptedServer server({Step::Reply(HttpReply(200, "<title>1015</title>"))});
    TIdHTTP http;
    http.Request.ContentType = "text/html";
    EXPECT_EQ(http.Get(server.Endpoint(), kUpdatePath), "<title>1015</title>");
    ASSERT_TRUE(server.WaitForRequests(1, 5s));
    EXPECT_EQ(server.Request(0), UpdateRequest("127.0.0.1:" + std::to_string(server.Port())));
    EXPECT_EQ(http.ResponseCode(), 200);
}

TEST(IdHTTP, HostWithoutPortOnPort80) {
    std::unique_ptr<ScriptedServer> server;
    try {
        server = std::make_unique<ScriptedServer>(std::vector<Step>{Step::Reply(HttpReply(200, "ok"))}, 80);
    } catch (const std::exception&) {
        GTEST_SKIP() << "port 80 on 127.0.0.1 is taken or not allowed here";
    }
    TIdHTTP http;
    http.Request.ContentType = "text/html";
    EXPECT_EQ(http.Get({false, "127.0.0.1", 80}, kUpdatePath), "ok");
    ASSERT_TRUE(server->WaitForRequests(1, 5s));
    EXPECT_EQ(server->Request(0), UpdateRequest("127.0.0.1"));
}

TEST(IdHTTP, BodyByteForByte) {
    std::string body("1\0\xff\r\n<x>", 8);
    ScriptedServer server({Step::Reply(HttpReply(200, body))});
    TIdHTTP http;
    EXPECT_EQ(http.Get(server.Endpoint(), "/"), body);
}

// Every way a GET can fail ends in an exception of the client, over plain HTTP and inside TLS.
TEST(IdHTTP, FailuresThrow) {
    struct C { const char* name; std::vector<Step> steps; } cases[] = {
        {"404", {Step::Reply(HttpReply(404, "1.2.3.4"))}},
        {"redirect", {Step::Reply(HttpReply(302, "", "Location: http://127.0.0.1/\r\n"))}},
        {"200 with Location", {Step::Reply(HttpReply(200, "1.2.3.4", "Location: /x\r\n"))}},
        {"unreadable status line", {Step::Reply("<html>1.2.3.4</html>").ThenClose()}},
        {"cut off", {Step::Reply(HttpReply(200, "1.2.3.4")).CutAfter(40)}},
        {"closed without reply", {Step::CloseWithoutReply()}},
    };
    for (auto& c : cases) {
        for (Transport t : kBothTransports) {
            ScriptedServer server(c.steps);
            Via via(t, server);
            TIdHTTP http;
            EXPECT_THROW(http.Get(via.Endpoint(), "/"), EIdException) << c.name << ", " << TransportName(t);
            EXPECT_FALSE(http.Busy()) << c.name << ", " << TransportName(t);
            EXPECT_EQ(server.RequestCount(), 1u) << c.name << ", " << TransportName(t);
        }
    }
    TIdHTTP http;
    EXPECT_THROW(http.Get({false, "127.0.0.1", orbu::test::RefusingPort()}, "/"), EIdException);
    EXPECT_THROW(http.Get({true, "127.0.0.1", 443}, "/"), EIdException);
}

// A target that would break the request line is refused before anything is sent.
TEST(IdHTTP, TargetsNoRequestLineCanCarryAreNotSent) {
    for (const char* target : {"", "x", "/a b", "/a\r\nX: y", "/#f"}) {
        ScriptedServer server({Step::Reply(HttpReply(200, "ok"))});
        TIdHTTP http;
        try {
            http.Get(server.Endpoint(), target);
            ADD_FAILURE() << "no exception for " << target;
        } catch (const EIdException& e) {
            EXPECT_EQ(e.Message(), "Invalid address.") << target;
        }
        EXPECT_FALSE(http.Busy());
        EXPECT_EQ(server.ConnectionCount(), 0u) << target;
    }
}

// A failure of the sockets layer keeps its Winsock code and the system's text beside the message;
// a failure that the server's reply makes has no system cause.
TEST(IdHTTP, SocketFailuresKeepTheirCause) {
    const http::Endpoint refused{false, "127.0.0.1", orbu::test::RefusingPort()};
    TIdHTTP http;
    try {
        http.Get(refused, "/");
        ADD_FAILURE() << "no exception";
    } catch (const EIdException& e) {
        EXPECT_EQ(e.Message(), "Socket Error # 10061\nConnection refused.");
        EXPECT_STREQ(e.what(), "Socket Error # 10061\nConnection refused.");
        EXPECT_EQ(e.ErrorCode(), static_cast<unsigned long>(WSAECONNREFUSED));
        EXPECT_FALSE(e.CauseText().empty());
        EXPECT_EQ(e.CauseText(), SystemErrorText(WSAECONNREFUSED));
        EXPECT_EQ(e.Details(), e.Message() + " (error 10061: " + e.CauseText() + ")");
    }

    ScriptedServer server({Step::Reply(HttpReply(404, "no"))});
    try {
        http.Get(server.Endpoint(), "/");
        ADD_FAILURE() << "no exception";
    } catch (const EIdException& e) {
        EXPECT_FALSE(e.HasCause()) << e.Details();
        EXPECT_EQ(e.Details(), e.Message());
    }
}

TEST(SystemError, TextOfACode) {
    struct C { unsigned long code; bool known; } cases[] = {
        {ERROR_FILE_NOT_FOUND, true},
        {ERROR_SHARING_VIOLATION, true},
        {WSAECONNREFUSED, true},
        {WSAECONNRESET, true},
        {0x2000FFFFul, false},   // a customer code that the system has no text for
    };
    for (const auto& c : cases) {
        const std::string text = SystemErrorText(c.code);
        EXPECT_EQ(!text.empty(), c.known) << c.code << ": " << text;
        if (text.empty()) continue;
        EXPECT_NE(text.back(), '\n') << c.code;
        EXPECT_NE(text.back(), '\r') << c.code;
        EXPECT_NE(text.back(), ' ') << c.code;
        const ErrorCause cause = SystemCause(c.code);
        EXPECT_EQ(cause.Code, c.code);
        EXPECT_EQ(cause.Text, text);
    }
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(LastSystemCause().Code, static_cast<unsigned long>(ERROR_ACCESS_DENIED));
}

TEST(IdHTTP, ReadTimeOutWhenTheServerNeverAnswers) {
    ScriptedServer server({Step::NeverAnswer()});
    TIdHTTP http;
    http.ReadTimeout = 300;
    EXPECT_THROW(http.Get(server.Endpoint(), "/"), EIdReadTimeout);
    EXPECT_FALSE(http.Connected());
}

// Over TLS each connection of the server's is one TLS connection of the client's.
TEST(IdHTTP, KeepsAndReopensConnections) {
    struct C {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> bodies;   // one Get each
        std::vector<std::size_t> connectionOfRequest;
    } cases[] = {
        {"kept open: reused",
         {Step::Reply(HttpReply(200, "a")), Step::Reply(HttpReply(200, "b"))}, {"a", "b"}, {0, 0}},
        {"Connection: close",
         {Step::Reply(HttpReply(200, "a", "Connection: close\r\n")).ThenClose(), Step::Reply(HttpReply(200, "b"))},
         {"a", "b"}, {0, 1}},
        {"HTTP/1.0",
         {Step::Reply("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\na").ThenClose(), Step::Reply(HttpReply(200, "b"))},
         {"a", "b"}, {0, 1}},
        {"close-delimited",
         {Step::Reply("HTTP/1.1 200 OK\r\n\r\na").ThenClose(), Step::Reply(HttpReply(200, "b"))}, {"a", "b"}, {0, 1}},
        {"closed when idle without saying so",
         {Step::Reply(HttpReply(200, "a")).ThenClose(), Step::Reply(HttpReply(200, "b"))}, {"a", "b"}, {0, 1}},
        // The request went out on the kept connection just as the server dropped it: sent
        // again, once, on a fresh one.
        {"dropped on the next request",
         {Step::Reply(HttpReply(200, "a")), Step::CloseWithoutReply(), Step::Reply(HttpReply(200, "b"))},
         {"a", "b"}, {0, 0, 1}},
    };
    for (auto& c : cases) {
        for (Transport t : kBothTransports) {
            SCOPED_TRACE(std::string(c.name) + ", " + TransportName(t));
            ScriptedServer server(c.steps);
            Via via(t, server);
            TIdHTTP http;
            for (const std::string& body : c.bodies) EXPECT_EQ(http.Get(via.Endpoint(), "/x"), body);
            EXPECT_EQ(server.RequestConnections(), c.connectionOfRequest);
            EXPECT_EQ(server.ConnectionCount(), c.connectionOfRequest.back() + 1);
            if (via.Tls()) {
                EXPECT_EQ(via.Tls()->Stats().handshakes, c.connectionOfRequest.back() + 1);
            }
        }
    }
}

TEST(IdHTTP, SecondTryOnlyOnceAndOnlyOnAKeptConnection) {
    ScriptedServer server({Step::Reply(HttpReply(200, "a")), Step::CloseWithoutReply(), Step::CloseWithoutReply()});
    TIdHTTP http;
    EXPECT_EQ(http.Get(server.Endpoint(), "/"), "a");
    EXPECT_THROW(http.Get(server.Endpoint(), "/"), EIdException);
    EXPECT_EQ(server.RequestCount(), 3u);
}

TEST(IdHTTP, CookieSetByOneReplyGoesBackOnTheNext) {
    ScriptedServer server({Step::Reply(HttpReply(200, "a", "Set-Cookie: sid=abc; Path=/\r\nSet-Cookie: t=1\r\n")),
                           Step::Reply(HttpReply(200, "b", "Set-Cookie: sid=def\r\n")),
                           Step::Reply(HttpReply(200, "c"))});
    TIdHTTP http;
    http.Request.ContentType = "text/html";
    std::string hostHeader = "127.0.0.1:" + std::to_string(server.Port());
    for (int i = 0; i < 3; ++i) http.Get(server.Endpoint(), kUpdatePath);
    ASSERT_TRUE(server.WaitForRequests(3, 5s));
    EXPECT_EQ(server.Request(0), UpdateRequest(hostHeader));
    EXPECT_EQ(server.Request(1), UpdateRequest(hostHeader, "sid=abc; t=1"));
    EXPECT_EQ(server.Request(2), UpdateRequest(hostHeader, "sid=def; t=1"));
}

// --- the anti-freeze at work ---

struct AntiFreezeFixture : ::testing::Test {
    TIdAntiFreeze antiFreeze;
    TestWindow window;
};

TEST_F(AntiFreezeFixture, PostedMessageAndTimerHandledWhileTheReplyWaits) {
    auto gate = std::make_shared<Gate>();
    ScriptedServer server({Step::Reply(HttpReply(200, "1.2.3.4")).WaitFor(gate)});
    bool posted = false, timer = false;
    window.OnMessage = [&](UINT msg, WPARAM) {
        if (msg == WM_APP) posted = true;
        if (msg == WM_TIMER) timer = true;
        if (posted && timer) gate->Open();
    };
    PostMessageA(window.Handle(), WM_APP, 0, 0);
    SetTimer(window.Handle(), 1, 10, nullptr);
    TIdHTTP http;
    http.ReadTimeout = 20000;   // the gate opens long before; this only ends a broken run
    EXPECT_EQ(http.Get(server.Endpoint(), "/"), "1.2.3.4");
    EXPECT_TRUE(posted);
    EXPECT_TRUE(timer);
}

// Bytes that come further apart than the slice: each wait for them is taken back at the end of a
// slice, the messages are handled, and the wait starts again; no byte is lost or read twice.
TEST_F(AntiFreezeFixture, BytesFurtherApartThanTheSliceArriveWholeWhileMessagesAreHandled) {
    antiFreeze.IdleTimeOut = 4;
    const std::string body = "0123456789abcdef";
    // The first 10 bytes at once, then 8 every 100 ms: about 0.7 s of pauses, each of many slices.
    ScriptedServer server({Step::Reply(HttpReply(200, body)).Trickle(100, 8, 10), Step::Reply(HttpReply(200, "next"))});
    int ticks = 0;
    window.OnMessage = [&](UINT msg, WPARAM) {
        if (msg == WM_TIMER) ++ticks;
    };
    SetTimer(window.Handle(), 1, 10, nullptr);
    TIdHTTP http;
    http.ReadTimeout = 20000;
    EXPECT_EQ(http.Get(server.Endpoint(), "/"), body);
    KillTimer(window.Handle(), 1);
    // Handled inside the pauses too, not only when bytes came (a tick every 10 ms would be ~70).
    EXPECT_GE(ticks, 20);
    // The connection is still in step: the next request on it gets its own reply.
    EXPECT_EQ(http.Get(server.Endpoint(), "/"), "next");
    EXPECT_EQ(server.RequestConnections(), (std::vector<std::size_t>{0, 0}));
}

TEST_F(AntiFreezeFixture, GetOnABusyClientThrowsAndLeavesTheRunningRequestAlone) {
    auto gate = std::make_shared<Gate>();
    ScriptedServer server({Step::Reply(HttpReply(200, "outer")).WaitFor(gate), Step::Reply(HttpReply(200, "inner"))});
    TIdHTTP http;
    http.ReadTimeout = 20000;
    std::string inner = "not called";
    window.OnMessage = [&](UINT, WPARAM) {
        EXPECT_TRUE(http.Busy());
        try {
            inner = http.Get(server.Endpoint(), "/inner");
        } catch (const EIdException& e) {
            inner = "refused";
        }
        gate->Open();
    };
    PostMessageA(window.Handle(), WM_APP, 0, 0);
    EXPECT_EQ(http.Get(server.Endpoint(), "/outer"), "outer");
    EXPECT_EQ(inner, "refused");
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_FALSE(http.Busy());
    // The client is sound afterwards and its kept connection still in step.
    EXPECT_EQ(http.Get(server.Endpoint(), "/again"), "inner");
    EXPECT_EQ(server.ConnectionCount(), 1u);
}

TEST_F(AntiFreezeFixture, ConnectThatNeverCompletesTimesOutWhileMessagesAreHandled) {
    orbu::test::UnansweredListener listener;
    bool posted = false;
    window.OnMessage = [&](UINT msg, WPARAM) { posted = posted || msg == WM_APP; };
    PostMessageA(window.Handle(), WM_APP, 0, 0);
    TIdHTTP http;
    http.ConnectTimeout = 700;
    EXPECT_THROW(http.Get(listener.Endpoint(), "/"), EIdConnectTimeout);
    EXPECT_TRUE(posted);
    EXPECT_FALSE(http.Busy());
}

TEST_F(AntiFreezeFixture, InactiveAntiFreezeHandlesNoMessages) {
    ScriptedServer server({Step::Reply(HttpReply(200, "x")).Delay(300)});
    bool handled = false;
    window.OnMessage = [&](UINT, WPARAM) { handled = true; };
    antiFreeze.Active = false;
    PostMessageA(window.Handle(), WM_APP, 0, 0);
    TIdHTTP http;
    EXPECT_EQ(http.Get(server.Endpoint(), "/"), "x");
    EXPECT_FALSE(handled);
    TIdAntiFreeze::DoProcess();
    EXPECT_TRUE(handled);
}

TEST_F(AntiFreezeFixture, DoProcessPostsQuitAgain) {
    bool handled = false;
    window.OnMessage = [&](UINT, WPARAM) { handled = true; };
    PostQuitMessage(7);
    PostMessageA(window.Handle(), WM_APP, 0, 0);
    TIdAntiFreeze::DoProcess();
    EXPECT_TRUE(handled);
    // The outer loop still finds the quit request, with its exit code.
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
}

// Abandoning, as quitting and the session end do: a request that waits ends at once with
// EIdAbandoned, whatever it waits for, and leaves no socket and no thread behind.
TEST_F(AntiFreezeFixture, AbandonedRequestsEndAtOnceAndLeaveNothingRunning) {
    struct C {
        const char* name;
        bool connectNeverCompletes;   // else the server reads the request and never answers
        bool quitting;                // SetQuitting(true) rather than AbandonWaiting()
    } cases[] = {
        {"abandoned while the reply waits", false, false},
        {"abandoned while connecting", true, false},
        {"quitting while the reply waits", false, true},
        {"quitting while connecting", true, true},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({Step::NeverAnswer()});
        orbu::test::UnansweredListener listener;
        TIdHTTP http;   // the program's own limits: 120 s to connect, 60 s for the reply
        bool handled = false;
        window.OnMessage = [&](UINT msg, WPARAM) {
            if (msg != WM_APP) return;
            handled = true;
            if (c.quitting)
                TIdHTTP::SetQuitting(true);
            else
                TIdHTTP::AbandonWaiting();
        };
        // Sent once the wait is under way: after the request arrived, or 300 ms into the connect.
        std::thread poster([&] {
            if (c.connectNeverCompletes)
                std::this_thread::sleep_for(300ms);
            else
                server.WaitForRequests(1, 10s);
            PostMessageA(window.Handle(), WM_APP, 0, 0);
        });
        auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(http.Get(c.connectNeverCompletes ? listener.Endpoint() : server.Endpoint(), "/"), EIdAbandoned);
        auto took = std::chrono::steady_clock::now() - start;
        poster.join();
        TIdHTTP::SetQuitting(false);
        EXPECT_TRUE(handled);
        // "At once" is the next look after the handler returned; 2 s leaves room for a slow run.
        EXPECT_LT(took, (c.connectNeverCompletes ? 300ms : 0ms) + 2s);
        EXPECT_FALSE(http.Busy());
        EXPECT_FALSE(http.Connected());
        if (!c.connectNeverCompletes) {
            EXPECT_TRUE(server.WaitForClientClosed(1, 5s)) << "socket left open";
        }
        EXPECT_TRUE(TIdHTTP::WaitForConnectThreads(2000)) << "a connection thread still runs";
        EXPECT_EQ(TIdHTTP::ConnectThreadsRunning(), 0);
    }
}

TEST(IdHTTP, WhileQuittingNoRequestStartsAndAnEarlierAbandonTouchesNoLaterOne) {
    ScriptedServer server({Step::Reply(HttpReply(200, "after"))});
    TIdHTTP http;
    TIdHTTP::SetQuitting(true);
    EXPECT_TRUE(TIdHTTP::Quitting());
    EXPECT_THROW(http.Get(server.Endpoint(), "/"), EIdAbandoned);
    TIdHTTP::SetQuitting(false);
    EXPECT_EQ(server.ConnectionCount(), 0u);
    unsigned before = TIdHTTP::AbandonCount();
    TIdHTTP::AbandonWaiting();
    EXPECT_NE(TIdHTTP::AbandonCount(), before);
    // Nothing waited when it was called: the request after it runs as usual.
    EXPECT_EQ(http.Get(server.Endpoint(), "/"), "after");
}

TEST(AntiFreeze, OneCurrentInstanceAndAHook) {
    EXPECT_EQ(TIdAntiFreeze::Instance(), nullptr);
    {
        TIdAntiFreeze a;
        EXPECT_EQ(TIdAntiFreeze::Instance(), &a);
        EXPECT_TRUE(TIdAntiFreeze::AppliesHere());
        int calls = 0;
        TIdAntiFreeze::ProcessMessagesHook = [&] { ++calls; };
        TIdAntiFreeze::DoProcess();
        TIdAntiFreeze::ProcessMessagesHook = nullptr;
        EXPECT_EQ(calls, 1);
    }
    EXPECT_EQ(TIdAntiFreeze::Instance(), nullptr);
    EXPECT_FALSE(TIdAntiFreeze::AppliesHere());
}

}  // namespace
