// The stand-in service itself, over raw loopback sockets: what it answers, what it records, and
// that it keeps a connection open for the next request.
#include "ScriptedServer.h"
#include "StandIn.h"

#include "platform/Win.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace orbu::standin {
namespace {

using namespace std::chrono_literals;

// One TCP connection, held for the life of the object, so consecutive Exchange calls show whether
// the server keeps it open between requests. The object owns the socket and closes it once, which
// is why copying is ruled out.
class Client {
public:
    // A refused connection is not reported here; it only leaves FConnected false, which a test can
    // assert through Connected.
    explicit Client(unsigned short port) {
        FSocket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        FConnected = connect(FSocket, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
        DWORD timeout = 10000;   // a reply that never comes fails the test instead of hanging it
        setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    }
    ~Client() { closesocket(FSocket); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    bool Connected() const { return FConnected; }

    // Sends the request and reads one reply with a Content-Length; empty when that fails.
    std::string Exchange(const std::string& request) {
        // A short count is treated as failure, since the server would otherwise wait for the rest
        // of the request and the read below would run into its timeout.
        if (send(FSocket, request.data(), static_cast<int>(request.size()), 0) != static_cast<int>(request.size()))
            return {};
        std::string got;
        // TCP may split the reply anywhere, even inside the blank line, so each pass searches
        // everything gathered so far. For the expected "bye\r\n" reply the blank line is found at
        // 60 and the length is 5, so the reply is complete at 60 + 4 + 5 = 69 bytes.
        for (;;) {
            const std::size_t end = got.find("\r\n\r\n");
            if (end != std::string::npos) {
                const std::size_t at = got.find("Content-Length: ");
                // A match beyond the blank line belongs to the body and does not count as a
                // header.
                if (at != std::string::npos && at < end) {
                    const std::size_t length = std::stoul(got.substr(at + 16));
                    if (got.size() >= end + 4 + length) {
                        const std::string reply = got.substr(0, end + 4 + length);
                        got.erase(0, reply.size());
                        return reply;
                    }
                }
            }
            char chunk[1024];
            const int n = recv(FSocket, chunk, sizeof chunk, 0);
            // Zero is a close by the server, a negative value an error or the timeout; a reply cut
            // off by either is dropped, not returned in part.
            if (n <= 0) return {};
            got.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // True when the server closed the connection.
    bool ClosedByPeer() {
        // recv returns 0 only for an orderly close. A byte still waiting gives 1 and a timeout
        // gives a negative value, so both count as not closed.
        char c;
        return recv(FSocket, &c, 1, 0) == 0;
    }

private:
    SOCKET FSocket = INVALID_SOCKET;
    bool FConnected = false;
};

// The stand-in's whole reply with a page.
std::string PageReply(const std::string& code, const std::string& text) {
    return orbu::test::HttpReply(200, orbu::test::Page(code, text), "Content-Type: text/html\r\n");
}

// Replies are compared byte for byte, so the order and spelling of these headers are part of what
// the tests expect.
std::string Plain(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// The password is sent escaped so that the recorded request can show both forms: "p%20w" in its
// head and "p w" from Param.
std::string Update(const std::string& host, const std::string& domain, const std::string& ip) {
    return "GET /cgi-bin/cgi_updateip.exe?accountname=a&password=p%20w&hostname=" + host + "&domainname=" + domain +
           "&ipaddress=" + ip + " HTTP/1.1\r\nHost: x\r\n\r\n";
}

// The closing counts depend on every request made before them: four updates, two echo queries, one
// control request, and two requests sent to the wrong port, which count as unknown.
TEST(StandIn, UpdateCodesPerHostAndEchoOnOneKeptConnection) {
    Options options;
    options.echoIp = "203.0.113.5";
    options.codes["bad.dyn.example"] = "1002";
    StandIn service(options);
    ASSERT_NE(service.UpdatePort(), service.EchoPort());
    ASSERT_NE(service.UpdatePort(), 0);
    EXPECT_EQ(service.UpdateHost(), "127.0.0.1:" + std::to_string(service.UpdatePort()));

    Client update(service.UpdatePort());
    ASSERT_TRUE(update.Connected());
    struct Case { std::string host, domain, reply; };
    // The last two cases share a host label and differ in domain, which shows that a code belongs
    // to the full name: bad.home.example still gets 1015.
    for (const Case& c : {Case{"good", "dyn.example", PageReply("1015", "Host now points to 1.2.3.4")},
                          Case{"bad", "dyn.example", PageReply("1002", "Incorrect password")},
                          Case{"bad", "home.example", PageReply("1015", "Host now points to 1.2.3.4")}}) {
        SCOPED_TRACE(c.host + "." + c.domain);
        EXPECT_EQ(update.Exchange(Update(c.host, c.domain, "1.2.3.4")), c.reply);
    }
    // The code is changed while the service runs, and the next request on the already open
    // connection must see it.
    service.SetCode("good.dyn.example", "1025");
    EXPECT_EQ(update.Exchange(Update("good", "dyn.example", "1.2.3.4")), PageReply("1025", "Account not yet activated"));

    Client echo(service.EchoPort());
    const std::string echoRequest = "GET /api/getip.cfm HTTP/1.1\r\nHost: y\r\nAccept: */*\r\n\r\n";
    EXPECT_EQ(echo.Exchange(echoRequest), Plain("203.0.113.5"));
    // The control request shares the echo port and connection; the address it sets must show in
    // the very next echo reply and in EchoIp.
    EXPECT_EQ(echo.Exchange("GET /control/echo?ip=198.51.100.9 HTTP/1.1\r\n\r\n"), Plain("echo 198.51.100.9\r\n"));
    EXPECT_EQ(echo.Exchange(echoRequest), Plain("198.51.100.9"));
    EXPECT_EQ(service.EchoIp(), "198.51.100.9");

    // The update path is not served on the echo port, nor the echo path on the update port.
    EXPECT_EQ(echo.Exchange(Update("good", "dyn.example", "1.2.3.4")).rfind("HTTP/1.1 404 ", 0), 0u);
    EXPECT_EQ(update.Exchange(echoRequest).rfind("HTTP/1.1 404 ", 0), 0u);

    // The size is asserted before the list is indexed, so a missing record ends the test instead
    // of reading past the end.
    ASSERT_TRUE(service.WaitForCount(Endpoint::Update, 4, 5s));
    const auto updates = service.Requests(Endpoint::Update);
    ASSERT_EQ(updates.size(), 4u);
    EXPECT_EQ(updates[0].head, Update("good", "dyn.example", "1.2.3.4"));
    EXPECT_EQ(updates[0].Param("password"), "p w");
    EXPECT_EQ(updates[1].Param("hostname"), "bad");
    EXPECT_EQ(service.Count(Endpoint::Echo), 2u);
    EXPECT_EQ(service.Count(Endpoint::Control), 1u);
    EXPECT_EQ(service.Count(Endpoint::Unknown), 2u);
}

TEST(StandIn, ConnectionCloseIsHonouredAndQuitIsReported) {
    StandIn service;
    Client echo(service.EchoPort());
    EXPECT_EQ(echo.Exchange("GET /api/getip.cfm HTTP/1.1\r\nConnection: close\r\n\r\n"), Plain("192.0.2.10"));
    EXPECT_TRUE(echo.ClosedByPeer());

    EXPECT_FALSE(service.QuitRequested());
    // A new connection is needed, as the first one was closed at the client's request.
    Client control(service.EchoPort());
    EXPECT_EQ(control.Exchange("GET /control/quit HTTP/1.1\r\n\r\n"), Plain("bye\r\n"));
    EXPECT_TRUE(service.WaitForQuit(5s));
    // The second call checks that stopping an already stopped service does no harm.
    service.Stop();
    service.Stop();
}

// Escapes are accepted in either letter case and a plus becomes a space, so "%41%2b%2B+y" reads
// "A++ y". The empty piece between two ampersands is dropped, a name without an equals sign gets
// an empty value, and an incomplete escape such as "%4" stays as written.
TEST(StandIn, QueryDecoding) {
    struct Case { const char* target; std::vector<std::pair<std::string, std::string>> want; };
    for (const Case& c : {Case{"/p", {}},
                          Case{"/p?a=1&b=", {{"a", "1"}, {"b", ""}}},
                          Case{"/p?x=%41%2b%2B+y&&z", {{"x", "A++ y"}, {"z", ""}}},
                          Case{"/p?bad=%4&end=%", {{"bad", "%4"}, {"end", "%"}}}}) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(ParseQuery(c.target), c.want);
    }
}

}  // namespace
}  // namespace orbu::standin
