#pragma once
// A scripted HTTP server for tests, in the manner of curl's test server: it runs in-process on
// its own thread, listens on 127.0.0.1 only (ephemeral port), answers each request with exactly
// the bytes the test gave, and records exactly the bytes each request carried.
//
//   ScriptedServer server({
//       Step::Reply(HttpReply(200, "1.2.3.4")),                      // first request
//       Step::Reply(HttpReply(200, "5.6.7.8")).Delay(50).ThenClose() // second request
//   });
//   http.Get(server.Endpoint(), "/api/getip.cfm");
//   ASSERT_TRUE(server.WaitForRequests(1, 5s));
//   EXPECT_EQ(server.Request(0), "GET /api/getip.cfm HTTP/1.1\r\n...");
//
// Steps are taken one per request, in order, whichever connection the request arrives on.
// A request that finds no step left is recorded and its connection closed without a reply.
// Nothing here sleeps for a fixed time: waits are on events, with deadlines.
#include "core/Url.h"
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbu::test {

// Something a step can wait on before it replies, opened by the test (for instance from a
// window message handled while the client waits). Lets a test hold a reply back for exactly
// as long as it needs, without guessing at delays.
class Gate {
public:
    void Open();
    bool IsOpen() const;
    // True once open; false when the deadline passed first.
    bool WaitOpen(std::chrono::milliseconds within) const;

private:
    mutable std::mutex FLock;
    mutable std::condition_variable FOpened;
    bool FOpen = false;
};

// What the server does with one request.
struct Step {
    std::string reply;                    // bytes sent back, exactly
    unsigned delayMs = 0;                 // wait this long after the request before replying
    std::shared_ptr<Gate> gate;           // then wait until this gate opens
    std::optional<std::size_t> cutAfter;  // send only the first N bytes of reply, then close
    bool closeAfter = false;              // close the connection after the reply
    bool neverAnswer = false;             // send nothing and keep the connection open until the server stops
    unsigned trickleMs = 0;               // after the first trickleFrom bytes, send the rest
    std::size_t trickleBytes = 1;         // trickleBytes at a time, trickleMs apart
    std::size_t trickleFrom = 0;
    bool resetAfter = false;              // end the connection with a reset after the reply
    std::string endless;                  // after the reply, send this again and again (paced the same)

    static Step Reply(std::string bytes);
    static Step NeverAnswer();
    // Reads the request and closes the connection with no reply, as a server that had closed
    // an idle kept connection at that moment would.
    static Step CloseWithoutReply();

    Step& Delay(unsigned ms) { delayMs = ms; return *this; }
    Step& WaitFor(std::shared_ptr<Gate> g) { gate = std::move(g); return *this; }
    Step& CutAfter(std::size_t bytes) { cutAfter = bytes; return *this; }
    Step& ThenClose() { closeAfter = true; return *this; }
    Step& Trickle(unsigned everyMs, std::size_t bytes = 1, std::size_t from = 0) {
        trickleMs = everyMs;
        trickleBytes = bytes;
        trickleFrom = from;
        return *this;
    }
    Step& ThenReset() { resetAfter = true; return *this; }
    // Never ends: the bytes go on until the client leaves or the server stops.
    Step& ThenEndless(std::string bytes) { endless = std::move(bytes); return *this; }
};

// "HTTP/1.1 <status> <reason>\r\n" + extraHeaders + "Content-Length: <n>\r\n\r\n" + body.
// extraHeaders are whole lines, each ending in "\r\n".
std::string HttpReply(int status, std::string_view body, std::string_view extraHeaders = {});

// The service's reply page: the code in its title, and text, when given, as its body.
std::string Page(std::string_view code, std::string_view text = {});

class ScriptedServer {
public:
    // port 0 takes an ephemeral port; a fixed port (for the port-80 form of a request) throws
    // std::runtime_error when it cannot be had.
    explicit ScriptedServer(std::vector<Step> steps = {}, unsigned short port = 0);
    ~ScriptedServer();   // stops and joins every thread of the server
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    void Add(Step step);
    void Add(std::vector<Step> steps);

    unsigned short Port() const { return FPort; }
    // "127.0.0.1:<port>", the form of a host setting.
    std::string HostPort() const;
    // Plain HTTP to 127.0.0.1:<port>.
    http::Endpoint Endpoint() const;

    // Exact bytes of each request received so far, in arrival order.
    std::vector<std::string> Requests() const;
    std::string Request(std::size_t index) const;   // empty when there is no such request
    std::size_t RequestCount() const;
    // Connections accepted so far.
    std::size_t ConnectionCount() const;
    // For each request, the number (from 0, in accept order) of the connection that carried it.
    std::vector<std::size_t> RequestConnections() const;
    // Connections that the client closed (the server saw the end of its stream, or could no
    // longer send on it).
    std::size_t ClientClosedCount() const;

    bool WaitForRequests(std::size_t count, std::chrono::milliseconds within) const;
    bool WaitForConnections(std::size_t count, std::chrono::milliseconds within) const;
    bool WaitForClientClosed(std::size_t count, std::chrono::milliseconds within) const;

    // Stops accepting, ends every connection and joins the threads. Safe to call twice.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
    unsigned short FPort = 0;
};

// A loopback port where a connection attempt never completes: a listening socket that never
// accepts, whose queue this object fills with its own connections first. For connect time-out
// tests; holds its sockets until destroyed.
class UnansweredListener {
public:
    UnansweredListener();
    ~UnansweredListener();
    UnansweredListener(const UnansweredListener&) = delete;
    UnansweredListener& operator=(const UnansweredListener&) = delete;
    unsigned short Port() const { return FPort; }
    http::Endpoint Endpoint() const;

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
    unsigned short FPort = 0;
};

// A loopback port with nothing listening on it (connections are refused).
unsigned short RefusingPort();

}  // namespace orbu::test
