// HTTPS through Schannel against the stand-in's TLS front on 127.0.0.1, whose test root the
// set-up put into this Wine prefix's trusted roots.
#include "detect/GetIPUnit.h"
#include "platform/net/IdAntiFreeze.h"
#include "platform/net/IdHTTP.h"

#include "ScriptedServer.h"
#include "TestWindow.h"
#include "TlsFront.h"
#include "Transports.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

using namespace std::chrono_literals;
using namespace orbu::test;
using orbu::test::TlsListener;

namespace {

const std::string kUpdateTarget =
    "/cgi-bin/cgi_updateip.exe?accountname=me&password=a%26b%3D%20c&hostname=h&domainname=d&ipaddress=1.2.3.4";

std::string UpdateRequest(const std::string& hostHeader) {
    return "GET " + kUpdateTarget + " HTTP/1.1\r\nContent-Type: text/html\r\nHost: " + hostHeader +
           "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n";
}

std::string AllBytes(std::size_t size) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return out;
}

// A good certificate: the request reaches the server byte for byte as over plain HTTP, with
// the Host header the address gives, and the body comes back whole however the records fall.
TEST(Tls, GoodCertificateCarriesTheExactRequestAndBody) {
    struct C { const char* host; std::string body; const char* mode = "tls12"; } cases[] = {
        {"localhost", "<html><title>1015</title></html>"},
        {"127.0.0.1", "<title>1015</title>"},   // matched by the certificate's IP address entry
        {"localhost", AllBytes(200000)},          // many records
        // Many small records that arrive together: the ones after the first are read from what
        // was received, not waited for.
        {"localhost", AllBytes(3000), "split:100"},
        {"localhost", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + ", body of " + std::to_string(c.body.size()) + ", " + c.mode);
        ScriptedServer server({Step::Reply(HttpReply(200, c.body))});
        TlsListener tls(server.Port(), "good", c.mode);
        TIdHTTP http;
        http.Request.ContentType = "text/html";
        http.ReadTimeout = 5000;   // a reply left waiting in received records ends here, failed
        EXPECT_EQ(http.Get(tls.Endpoint(c.host), kUpdateTarget), c.body);
        ASSERT_TRUE(server.WaitForRequests(1, 5s));
        const std::string expected = UpdateRequest(std::string(c.host) + ":" + std::to_string(tls.Port()));
        EXPECT_EQ(server.Request(0), expected);
        const auto stats = tls.Stats();
        EXPECT_EQ(stats.handshakes, 1u);
        EXPECT_EQ(stats.requestBytes, expected.size());
        EXPECT_EQ(http.ResponseCode(), 200);
    }
}

// On https's own port the Host header names the host alone, as on port 80 over HTTP.
TEST(Tls, HostWithoutPortOnPort443) {
    ScriptedServer server({Step::Reply(HttpReply(200, "ok"))});
    std::unique_ptr<TlsListener> tls;
    try {
        tls = std::make_unique<TlsListener>(server.Port(), "good", "tls12", 443);
    } catch (const std::exception&) {
        GTEST_SKIP() << "port 443 on 127.0.0.1 is taken or not allowed here";
    }
    TIdHTTP http;
    http.Request.ContentType = "text/html";
    EXPECT_EQ(http.Get({true, "localhost", 443}, kUpdateTarget), "ok");
    ASSERT_TRUE(server.WaitForRequests(1, 5s));
    EXPECT_EQ(server.Request(0), UpdateRequest("localhost"));
}

// Every certificate or protocol that must not be trusted ends the exchange before the request:
// the server behind the front sees nothing, and the front decrypted nothing from the client.
TEST(Tls, RefusedServersGetNoRequest) {
    // A refusal by the system's TLS or certificate check carries its status as the cause.
    struct C {
        const char* name; const char* cert; const char* mode; const char* host; const char* why;
        bool cause;
    } cases[] = {
        {"expired", "expired", "tls12", "localhost", "expired", false},   // read from the chain, no call failed
        {"wrong host name", "wronghost", "tls12", "localhost", "another host name", true},
        {"wrong address", "wronghost", "tls12", "127.0.0.1", "another host name", true},
        {"self-signed", "selfsigned", "tls12", "localhost", "self-signed", false},
        {"untrusted root", "untrusted", "tls12", "localhost", "root is not trusted", false},
        {"TLS 1.0 only", "good", "tls10", "localhost", "TLS handshake with localhost failed", true},
        {"closed after the client's hello", "good", "cut:0", "localhost", "closed the connection", false},
        {"closed inside the server's hello", "good", "cut:40", "localhost", "closed the connection", false},
        {"closed inside the certificate", "good", "cut:900", "localhost", "closed the connection", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({Step::Reply(HttpReply(200, "<title>1015</title>"))});
        TlsListener tls(server.Port(), c.cert, c.mode);
        TIdHTTP http;
        http.ConnectTimeout = 20000;   // ends a broken run only; each case fails at once
        std::string message = "no exception";
        try {
            http.Get(tls.Endpoint(c.host), kUpdateTarget);
        } catch (const EIdTlsError& e) {
            message = e.Message();
            EXPECT_EQ(e.HasCause(), c.cause) << e.Details();
        } catch (const std::exception& e) {
            message = std::string("not a TLS failure: ") + e.what();
        }
        EXPECT_NE(message.find(c.why), std::string::npos) << message;
        EXPECT_FALSE(http.Connected());
        EXPECT_FALSE(http.Busy());
        const auto stats = tls.Stats();
        EXPECT_GE(stats.connections, 1u);
        EXPECT_EQ(stats.requestBytes, 0u);
        EXPECT_EQ(server.RequestCount(), 0u);
        EXPECT_EQ(server.ConnectionCount(), 0u);
    }
}

TEST(Tls, KeptConnectionCarriesTheNextRequestWithoutANewHandshake) {
    ScriptedServer server({Step::Reply(HttpReply(200, "a")), Step::Reply(HttpReply(200, "b")),
                           Step::Reply(HttpReply(200, "c", "Connection: close\r\n")).ThenClose(),
                           Step::Reply(HttpReply(200, "d"))});
    TlsListener tls(server.Port());
    TIdHTTP http;
    for (const char* body : {"a", "b", "c", "d"}) EXPECT_EQ(http.Get(tls.Endpoint(), "/x"), body);
    EXPECT_EQ(server.RequestConnections(), (std::vector<std::size_t>{0, 0, 0, 1}));
    const auto stats = tls.Stats();
    EXPECT_EQ(stats.connections, 2u);
    EXPECT_EQ(stats.handshakes, 2u);
    // Closing tells the server, through the front, that the client is gone.
    const std::size_t closed = server.ClientClosedCount();
    http.Disconnect();
    EXPECT_TRUE(server.WaitForClientClosed(closed + 1, 5s));
}

// A plain and a TLS address of the same host and port are different connections.
TEST(Tls, KeptConnectionIsNotReusedAcrossSchemes) {
    ScriptedServer server({Step::Reply(HttpReply(200, "a")), Step::Reply(HttpReply(200, "b"))});
    TIdHTTP http;
    http.ConnectTimeout = 3000;   // the scripted server never answers a TLS hello
    EXPECT_EQ(http.Get(server.Endpoint(), "/"), "a");
    http::Endpoint https = server.Endpoint();
    https.secure = true;
    EXPECT_THROW(http.Get(https, "/"), EIdException);
    EXPECT_EQ(server.ConnectionCount(), 2u);
    EXPECT_EQ(server.RequestCount(), 1u);
}

struct TlsAntiFreeze : ::testing::Test {
    TIdAntiFreeze antiFreeze;
    TestWindow window;
};

// A server that takes the connection and never answers the client's hello: the handshake is
// part of connecting, so the connect time-out ends it, and messages are handled meanwhile.
TEST_F(TlsAntiFreeze, StalledHandshakeTimesOutWhileMessagesAreHandled) {
    ScriptedServer server;
    TlsListener tls(server.Port(), "good", "stall");
    bool posted = false;
    window.OnMessage = [&](UINT msg, WPARAM) { posted = posted || msg == WM_APP; };
    PostMessageA(window.Handle(), WM_APP, 0, 0);
    TIdHTTP http;
    http.ConnectTimeout = 700;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(http.Get(tls.Endpoint(), "/"), EIdConnectTimeout);
    // Generous: the bound is the connect time-out, not a trickle of bytes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_TRUE(posted);
    EXPECT_FALSE(http.Connected());
    EXPECT_EQ(tls.Stats().requestBytes, 0u);
}

// Quitting abandons a request that waits for the server's handshake as it abandons any wait.
TEST_F(TlsAntiFreeze, AbandonedDuringTheHandshake) {
    ScriptedServer server;
    TlsListener tls(server.Port(), "good", "stall");
    TIdHTTP http;   // the program's own 120 s to connect
    window.OnMessage = [&](UINT msg, WPARAM) {
        if (msg == WM_TIMER) TIdHTTP::AbandonWaiting();
    };
    SetTimer(window.Handle(), 1, 300, nullptr);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(http.Get(tls.Endpoint(), "/"), EIdAbandoned);
    KillTimer(window.Handle(), 1);
    // Generous: "at once" is the next look after the handler, 300 ms in.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_FALSE(http.Connected());
    EXPECT_FALSE(http.Busy());
}

TEST_F(TlsAntiFreeze, MessagesHandledWhileTheReplyWaits) {
    auto gate = std::make_shared<Gate>();
    ScriptedServer server({Step::Reply(HttpReply(200, "1.2.3.4")).WaitFor(gate)});
    TlsListener tls(server.Port());
    window.OnMessage = [&](UINT msg, WPARAM) {
        if (msg == WM_APP) gate->Open();
    };
    PostMessageA(window.Handle(), WM_APP, 0, 0);
    TIdHTTP http;
    http.ReadTimeout = 20000;   // the gate opens long before; this only ends a broken run
    EXPECT_EQ(http.Get(tls.Endpoint(), "/"), "1.2.3.4");
    EXPECT_TRUE(gate->IsOpen());
}

// A handler that closes the connection while the handshake waits ends the exchange; nothing is
// left half-made on the client.
TEST_F(TlsAntiFreeze, DisconnectFromAHandlerDuringTheHandshake) {
    ScriptedServer server({Step::Reply(HttpReply(200, "later"))});
    TlsListener stalled(server.Port(), "good", "stall");
    TIdHTTP http;
    http.ConnectTimeout = 20000;
    window.OnMessage = [&](UINT, WPARAM) { http.Disconnect(); };
    SetTimer(window.Handle(), 1, 50, nullptr);
    EXPECT_THROW(http.Get(stalled.Endpoint(), "/"), EIdException);
    KillTimer(window.Handle(), 1);
    window.OnMessage = nullptr;
    EXPECT_FALSE(http.Connected());
    TlsListener good(server.Port());
    EXPECT_EQ(http.Get(good.Endpoint(), "/"), "later");
}

// The echo endpoint over HTTPS: its body is the address; a refused certificate gives the
// loopback placeholder without a request.
TEST(TlsEcho, EchoHostTakesAnHttpsAddress) {
    struct C { const char* cert; const char* expected; std::size_t requests; } cases[] = {
        {"good", "203.0.113.9", 1},
        {"expired", "127.0.0.1", 0},
        {"selfsigned", "127.0.0.1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cert);
        ScriptedServer server({Step::Reply(HttpReply(200, "203.0.113.9\r\n"))});
        TlsListener tls(server.Port(), c.cert);
        GetIPUnitInitialize();
        IPHTTP()->ConnectTimeout = 20000;
        EXPECT_EQ(GetExternalIP(tls.Endpoint()), c.expected);
        GetIPUnitFinalize();
        EXPECT_EQ(server.RequestCount(), c.requests);
        if (c.requests) {
            EXPECT_EQ(server.Request(0), "GET /api/getip.cfm HTTP/1.1\r\nHost: localhost:" + std::to_string(tls.Port()) +
                                             "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy "
                                             "Library)\r\n\r\n");
        }
    }
}

}  // namespace
